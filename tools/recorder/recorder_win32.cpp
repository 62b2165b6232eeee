// The recording stand-in on Windows. A Windows program gets one command
// line and splits it itself, so the stand-in records both the raw line and
// the arguments as CommandLineToArgvW splits it (the C runtime's rules);
// the runtime's own argv went through the ANSI code page and is not used.
// The log is opened for appending only (FILE_APPEND_DATA), which makes each
// write land whole at the end of the file even when starts overlap.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <filesystem>

#include "common/handle.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_handles.h"
#include "recorder_system.h"

namespace recorder {

using brenwick::platform::utf8_from_wide;
using brenwick::platform::wide_from_utf8;

invocation current_invocation(int /*argc*/, char** /*argv*/) {
    invocation started;
    const std::wstring own_path =
        brenwick::platform::wide_text_from_call([](wchar_t* buffer, DWORD size) {
            const DWORD length = ::GetModuleFileNameW(nullptr, buffer, size);
            // A cut path comes back as the buffer's full size.
            return length < size ? length : size + 1;
        });
    started.program = utf8_from_wide(std::filesystem::path(own_path).stem().native());
    const wchar_t* line = ::GetCommandLineW();
    started.command_line = utf8_from_wide(line);
    int count = 0;
    brenwick::handle<wchar_t*, brenwick::platform::local_free> split(
        ::CommandLineToArgvW(line, &count));
    for (int i = 1; split && i < count; ++i) {
        started.args.push_back(utf8_from_wide(split.get()[i]));
    }
    return started;
}

std::string env(const char* name) {
    const std::wstring wide_name = wide_from_utf8(name);
    return utf8_from_wide(brenwick::platform::wide_text_from_call([&](wchar_t* buffer, DWORD size) {
        return ::GetEnvironmentVariableW(wide_name.c_str(), buffer, size);
    }));
}

bool exists(const std::string& path) {
    return ::GetFileAttributesW(wide_from_utf8(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void hold(const std::string& path) {
    // Left open on purpose: the process's end closes it.
    (void)::CreateFileW(wide_from_utf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool append_line(const std::string& path, const std::string& line) {
    const brenwick::platform::unique_handle file = brenwick::platform::owned_file_handle(
        ::CreateFileW(wide_from_utf8(path).c_str(), FILE_APPEND_DATA,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                      FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    return file &&
           ::WriteFile(file.get(), line.data(), static_cast<DWORD>(line.size()), &written,
                       nullptr) &&
           written == line.size();
}

bool write_stream(int stream, std::string_view bytes) {
    const HANDLE output = ::GetStdHandle(stream == 2 ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    while (!bytes.empty()) {
        DWORD written = 0;
        if (!::WriteFile(output, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                         nullptr) ||
            written == 0) {
            return false;
        }
        bytes.remove_prefix(written);
    }
    return true;
}

}  // namespace recorder
