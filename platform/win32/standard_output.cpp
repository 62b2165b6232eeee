// The program is a GUI-subsystem executable: Windows gives it no console,
// and its standard output exists only when the starter handed it one (a
// pipe or a file, as a test harness or `program > log.txt` does). Log lines
// go straight to that handle with WriteFile, bypassing the C runtime, so
// the bytes arrive as they are. When the handle is a console after all (a
// starter that passed its own), the text is written as UTF-16, which a
// console shows right whatever its code page.
#include "platform/standard_output.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <limits>

#include "platform/win32/wide_text.h"

namespace brenwick::platform {
namespace {

bool write_all(HANDLE output, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(
            std::min<std::size_t>(bytes.size(), std::numeric_limits<DWORD>::max()));
        DWORD written = 0;
        if (!::WriteFile(output, bytes.data(), chunk, &written, nullptr) || written == 0)
            return false;
        bytes.remove_prefix(written);
    }
    return true;
}

bool write_console(HANDLE console, std::string_view bytes) {
    const std::wstring wide = wide_from_utf8(bytes);
    std::wstring_view text = wide;
    while (!text.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 8192));
        DWORD written = 0;
        if (!::WriteConsoleW(console, text.data(), chunk, &written, nullptr) || written == 0)
            return false;
        text.remove_prefix(written);
    }
    return true;
}

}  // namespace

void prepare_standard_streams() {
    // Whatever reaches the C runtime's streams (a library's diagnostics on
    // stderr) keeps its line feeds too. A GUI program's streams may have no
    // descriptor at all, and the runtime must not be handed an invalid one.
    for (FILE* stream : {stdout, stderr}) {
        if (const int fd = ::_fileno(stream); fd >= 0)
            ::_setmode(fd, _O_BINARY);
    }
    // No "insert a disk" or "drive not ready" dialog box for a drive that
    // has gone away: the call fails and the failure is reported instead.
    // Children get the default mode back (platform/win32/process.cpp).
    ::SetErrorMode(::GetErrorMode() | SEM_FAILCRITICALERRORS);
}

void attach_parent_console() {
    const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    if (output != nullptr && output != INVALID_HANDLE_VALUE)
        return;  // redirected by the starter: keep that
    if (!::AttachConsole(ATTACH_PARENT_PROCESS))
        return;  // no console to attach to (started from a shortcut)
    const HANDLE console =
        ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (console != INVALID_HANDLE_VALUE) {
        ::SetStdHandle(STD_OUTPUT_HANDLE, console);
        ::SetStdHandle(STD_ERROR_HANDLE, console);
    }
}

bool write_standard_output(std::string_view bytes) {
    const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    if (output == nullptr || output == INVALID_HANDLE_VALUE)
        return false;
    DWORD mode = 0;
    if (::GetConsoleMode(output, &mode))
        return write_console(output, bytes);
    return write_all(output, bytes);
}

}  // namespace brenwick::platform
