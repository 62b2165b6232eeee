// Windows process launching. A Windows program receives one command line
// and splits it itself; the host builds that line with the C runtime's
// quoting rules (windows_command_line), so each argument arrives as one. The
// host also finds the program (its own folder, the system folder, the
// Windows folder, PATH) and hands CreateProcessW the full path, so the
// system's own search, which starts in the current folder, never runs.
//
// A child inherits exactly the handles listed for it
// (PROC_THREAD_ATTRIBUTE_HANDLE_LIST): for a run, the null device and the
// write ends of its two pipes; for a detached start, copies of the host's
// own standard handles when it has any (a GUI program usually has none).
// Nothing else the host holds reaches it: not the single-instance mutex,
// not an open file, and not another run's pipe, whose reader would
// otherwise wait for this child to end too. It gets the default error mode
// back (the host turns the critical-error dialog boxes off for itself).
//
// Anonymous pipes have no overlapped reads, so a run reads standard error
// on a second thread while the calling thread reads standard output: a
// child that fills one pipe while we wait on the other would stall for
// good.
#include "platform/process.h"

#include <array>
#include <thread>

#include "platform/scheme_registration.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_handles.h"

namespace brenwick::platform {
namespace {

std::unexpected<launch_error> os_failure(DWORD code) {
    return std::unexpected(launch_error{launch_error::kind::os, static_cast<int>(code)});
}

std::unexpected<launch_error> last_os_failure() {
    return os_failure(::GetLastError());
}

std::filesystem::path own_folder() {
    const auto program = current_program_path();
    return program ? std::filesystem::path(wide_from_utf8(*program)).parent_path()
                   : std::filesystem::path();
}

std::filesystem::path system_folder() {
    return wide_text_from_call(
        [](wchar_t* buffer, DWORD size) { return ::GetSystemDirectoryW(buffer, size); });
}

std::filesystem::path windows_folder() {
    return wide_text_from_call(
        [](wchar_t* buffer, DWORD size) { return ::GetWindowsDirectoryW(buffer, size); });
}

std::string path_variable() {
    return utf8_from_wide(wide_text_from_call([](wchar_t* buffer, DWORD size) {
        return ::GetEnvironmentVariableW(L"PATH", buffer, size);
    }));
}

// Only absolute paths: a relative PATH entry (".", "bin", "\\tools", "D:x")
// would be looked up from the current folder or the current drive's.
bool is_program_file(const std::filesystem::path& candidate) {
    if (!candidate.is_absolute())
        return false;
    const DWORD attributes = ::GetFileAttributesW(candidate.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The program's full path and the command line to start it with.
struct resolved_launch {
    std::filesystem::path program;
    std::wstring command_line;
};

std::expected<resolved_launch, launch_error> resolve(const launch& what) {
    // A NUL would cut the line short where the child reads it.
    auto line = windows_command_line(what.program, what.arguments);
    if (!line)
        return std::unexpected(line.error());
    const auto folders =
        windows_search_folders(own_folder(), system_folder(), windows_folder(), path_variable());
    auto found = find_program(what.program, ".exe", folders, is_program_file);
    if (!found)
        return std::unexpected(launch_error{launch_error::kind::program_not_found, 0});
    return resolved_launch{std::move(*found), wide_from_utf8(*line)};
}

// An attribute list that lets a child inherit `handles` and nothing else.
// The list points into `handles`, which must outlive it.
std::expected<unique_attribute_list, launch_error> inherit_only(std::vector<HANDLE>& handles) {
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    auto* memory =
        static_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(::HeapAlloc(::GetProcessHeap(), 0, size));
    if (!memory)
        return os_failure(ERROR_NOT_ENOUGH_MEMORY);
    if (!::InitializeProcThreadAttributeList(memory, 1, 0, &size)) {
        const DWORD error = ::GetLastError();
        ::HeapFree(::GetProcessHeap(), 0, memory);
        return os_failure(error);
    }
    unique_attribute_list list(memory);
    if (!::UpdateProcThreadAttribute(list.get(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                     handles.data(), handles.size() * sizeof(HANDLE), nullptr,
                                     nullptr)) {
        return last_os_failure();
    }
    return list;
}

// Starts the child with `standard` as its input, output and error handles
// (each inheritable, or null) when any of them is set, else with none
// passed; returns its process handle.
std::expected<unique_handle, launch_error> create_process(resolved_launch& how, const launch& what,
                                                          const std::array<HANDLE, 3>& standard) {
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    DWORD flags = what.creation_flags | CREATE_UNICODE_ENVIRONMENT | CREATE_DEFAULT_ERROR_MODE;
    std::vector<HANDLE> inherited;
    for (const HANDLE handle : standard) {
        if (handle != nullptr)
            inherited.push_back(handle);
    }
    unique_attribute_list attributes;
    if (!inherited.empty()) {
        auto list = inherit_only(inherited);
        if (!list)
            return std::unexpected(list.error());
        attributes = std::move(*list);
        startup.lpAttributeList = attributes.get();
        startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        startup.StartupInfo.hStdInput = standard[0];
        startup.StartupInfo.hStdOutput = standard[1];
        startup.StartupInfo.hStdError = standard[2];
        flags |= EXTENDED_STARTUPINFO_PRESENT;
    }
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(how.program.c_str(), how.command_line.data(), nullptr, nullptr,
                          inherited.empty() ? FALSE : TRUE, flags, nullptr, nullptr,
                          &startup.StartupInfo, &process)) {
        return last_os_failure();
    }
    unique_handle thread(process.hThread);
    return unique_handle(process.hProcess);
}

// Inheritable copies of the host's standard handles; null where the host
// has none.
std::array<unique_handle, 3> inheritable_standard_handles() {
    std::array<unique_handle, 3> copies;
    const std::array<DWORD, 3> ids{STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const HANDLE original = ::GetStdHandle(ids[i]);
        HANDLE copy = nullptr;
        if (original != nullptr && original != INVALID_HANDLE_VALUE &&
            ::DuplicateHandle(::GetCurrentProcess(), original, ::GetCurrentProcess(), &copy, 0,
                              TRUE, DUPLICATE_SAME_ACCESS)) {
            copies[i].reset(copy);
        }
    }
    return copies;
}

// A pipe whose write end (only) the child may inherit.
struct child_pipe {
    unique_handle read;
    unique_handle write;
};

std::expected<child_pipe, launch_error> make_child_pipe() {
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (!::CreatePipe(&read, &write, nullptr, 0))
        return last_os_failure();
    child_pipe pipe{unique_handle(read), unique_handle(write)};
    if (!::SetHandleInformation(pipe.write.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT))
        return last_os_failure();
    return pipe;
}

std::expected<unique_handle, launch_error> open_null_device() {
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    unique_handle device = owned_file_handle(
        ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!device)
        return last_os_failure();
    return device;
}

// Reads `pipe` until the writer's side is closed; 0, or the error that
// ended the reading early. The pipe is closed on return either way, so a
// child still writing to it fails instead of waiting for a reader.
DWORD read_to_end(unique_handle pipe, std::string& sink) {
    std::vector<char> buffer(65536);
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(pipe.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got,
                        nullptr)) {
            const DWORD error = ::GetLastError();
            return error == ERROR_BROKEN_PIPE ? ERROR_SUCCESS : error;
        }
        sink.append(buffer.data(), got);
    }
}

}  // namespace

std::expected<void, launch_error> start_detached(const launch& what) {
    auto how = resolve(what);
    if (!how)
        return std::unexpected(how.error());
    const auto standard = inheritable_standard_handles();
    auto process =
        create_process(*how, what, {standard[0].get(), standard[1].get(), standard[2].get()});
    if (!process)
        return std::unexpected(process.error());
    return {};
}

std::expected<captured_output, launch_error> run_captured(const launch& what) {
    auto how = resolve(what);
    if (!how)
        return std::unexpected(how.error());
    auto input = open_null_device();
    auto output = make_child_pipe();
    auto error = make_child_pipe();
    if (!input || !output || !error)
        return std::unexpected(!input ? input.error() : !output ? output.error() : error.error());

    captured_output result;
    DWORD error_failure = ERROR_SUCCESS;
    std::thread error_reader;
    try {
        error_reader =
            std::thread([&result, &error_failure, pipe = std::move(error->read)]() mutable {
                error_failure = read_to_end(std::move(pipe), result.standard_error);
            });
    } catch (const std::system_error&) {
        return os_failure(ERROR_NOT_ENOUGH_MEMORY);
    }
    auto process =
        create_process(*how, what, {input->get(), output->write.get(), error->write.get()});
    // Only the child may hold the write ends now, so each pipe ends when it
    // ends (or at once when it never started).
    input->reset();
    output->write.reset();
    error->write.reset();
    const DWORD output_failure = read_to_end(std::move(output->read), result.standard_output);
    error_reader.join();
    if (!process)
        return std::unexpected(process.error());

    DWORD exit_code = 0;
    if (::WaitForSingleObject(process->get(), INFINITE) != WAIT_OBJECT_0 ||
        !::GetExitCodeProcess(process->get(), &exit_code)) {
        return last_os_failure();
    }
    if (output_failure != ERROR_SUCCESS || error_failure != ERROR_SUCCESS)
        return os_failure(output_failure != ERROR_SUCCESS ? output_failure : error_failure);
    // Exit codes are unsigned 32-bit; a crash's NTSTATUS comes out negative.
    result.exit_status = static_cast<int>(exit_code);
    return result;
}

unsigned long current_process_id() {
    return ::GetCurrentProcessId();
}

}  // namespace brenwick::platform
