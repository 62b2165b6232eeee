// Minidumps of unhandled exceptions. Everything the exception filter needs
// is prepared when it is installed (the folder's name, MiniDumpWriteDump's
// address), since a crashed process may not be able to load a library or
// allocate memory. The filter only names the file, creates it and lets
// dbghelp write the dump; it writes no log line, since a crash inside the
// log's own lock would then hang the process instead of ending it.
#include "platform/crash_records.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// dbghelp.h must follow windows.h.
#include <dbghelp.h>

#include <cwchar>
#include <exception>
#include <string>

#include "platform/files.h"

namespace brenwick::platform {
namespace {

using write_dump_fn = BOOL(WINAPI*)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE,
                                    PMINIDUMP_EXCEPTION_INFORMATION,
                                    PMINIDUMP_USER_STREAM_INFORMATION,
                                    PMINIDUMP_CALLBACK_INFORMATION);

write_dump_fn g_write_dump = nullptr;
// The folder with a trailing backslash, as the filter prefixes it.
wchar_t g_folder[MAX_PATH + 1] = {};

// The code an uncaught C++ exception is raised with, so that it reaches the
// filter as a crash of its own kind ("E" for an application's code).
constexpr DWORD k_uncaught_cpp_exception = 0xE0425721;

LONG WINAPI write_dump(EXCEPTION_POINTERS* exception) {
    static volatile LONG entered = 0;
    // One dump per process, even when several threads fail at once.
    if (::InterlockedExchange(&entered, 1) == 0 && g_write_dump) {
        SYSTEMTIME now;
        ::GetLocalTime(&now);
        wchar_t path[MAX_PATH + 64];
        std::swprintf(path, sizeof path / sizeof path[0],
                      L"%lscrash-%04u%02u%02u-%02u%02u%02u-%lu.dmp", g_folder, now.wYear,
                      now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond,
                      ::GetCurrentProcessId());
        const HANDLE file = ::CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            MINIDUMP_EXCEPTION_INFORMATION info{};
            info.ThreadId = ::GetCurrentThreadId();
            info.ExceptionPointers = exception;
            info.ClientPointers = FALSE;
            const auto type = static_cast<MINIDUMP_TYPE>(MiniDumpNormal | MiniDumpWithThreadInfo |
                                                         MiniDumpWithUnloadedModules);
            (void)g_write_dump(::GetCurrentProcess(), ::GetCurrentProcessId(), file, type, &info,
                               nullptr, nullptr);
            ::CloseHandle(file);
        }
    }
    // The process ends with the exception's code; no further handler (a
    // debugger the system would start) runs.
    return EXCEPTION_EXECUTE_HANDLER;
}

[[noreturn]] void on_terminate() {
    ::RaiseException(k_uncaught_cpp_exception, EXCEPTION_NONCONTINUABLE, 0, nullptr);
    std::abort();
}

}  // namespace

void record_crashes(const std::filesystem::path& folder, std::size_t keep) {
    keep_newest_files(folder, "crash-", ".dmp", keep);
    std::wstring prefix = folder.native();
    if (!prefix.empty() && prefix.back() != L'\\')
        prefix += L'\\';
    if (prefix.size() > MAX_PATH)
        return;
    std::wcsncpy(g_folder, prefix.c_str(), MAX_PATH);
    // From the system folder only: a dbghelp.dll beside the program or in
    // the current folder is never loaded.
    if (const HMODULE dbghelp =
            ::LoadLibraryExW(L"dbghelp.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
        // Through the generic function pointer type, which converts to the
        // real one without a cast-function-type warning.
        g_write_dump = reinterpret_cast<write_dump_fn>(
            reinterpret_cast<void (*)()>(::GetProcAddress(dbghelp, "MiniDumpWriteDump")));
    }
    if (!g_write_dump)
        return;
    (void)::SetUnhandledExceptionFilter(write_dump);
    std::set_terminate(on_terminate);
}

}  // namespace brenwick::platform
