// Starting outside programs: start and forget, or run with both output
// streams captured. Programs are named bare ("powershell", "explorer") and
// looked up in fixed places only: on Windows the host's own folder,
// PowerShell's folder in the system folder, the system folder, the Windows
// folder and then PATH, each with ".exe"; on
// POSIX the host's own folder and then the absolute folders of PATH. The
// current directory is never searched.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brenwick::platform {

// Windows' CREATE_NO_WINDOW; carried on every platform, used only on Windows.
inline constexpr std::uint32_t create_no_window = 0x08000000;

// One program start.
struct launch {
    std::string program;                 // bare name, no folder or extension
    std::vector<std::string> arguments;  // each reaches the child as one argument
    std::uint32_t creation_flags = 0;
};

// Why a start failed.
struct launch_error {
    enum class kind { program_not_found, nul_byte, os };
    kind reason = kind::os;
    int code = 0;  // the OS error number when `reason` is `os`
};

// What a finished run left behind.
struct captured_output {
    std::string standard_output;
    std::string standard_error;
    int exit_status = 0;  // the exit code, or 128 + signal number
};

// Starts the program with the host's standard streams, environment and
// working folder and returns once it exists; it is never waited for (on
// POSIX a background thread reaps it so that it leaves no zombie).
std::expected<void, launch_error> start_detached(const launch& what);

// The running process's id.
unsigned long current_process_id();

// Runs the program with standard input from the null device, drains its
// standard output and error together until both end, then waits for it.
// Blocks the calling thread for the child's whole life.
std::expected<captured_output, launch_error> run_captured(const launch& what);

// The folders searched for a program on Windows, in order: the host's own
// folder, `system_folder`\WindowsPowerShell\v1.0, the system folder, the
// Windows folder, then each non-empty entry of `path_variable` (separated
// by ";").
std::vector<std::filesystem::path> windows_search_folders(
    const std::filesystem::path& own_folder, const std::filesystem::path& system_folder,
    const std::filesystem::path& windows_folder, std::string_view path_variable);

// The folders searched on POSIX, in order: the host's own folder, then each
// absolute entry of `path_variable` (separated by ":"); empty and relative
// entries, which would mean the current directory, are skipped.
std::vector<std::filesystem::path> posix_search_folders(const std::filesystem::path& own_folder,
                                                        std::string_view path_variable);

// POSIX builds only: where start_detached would find the program `name`,
// a file in the host's own folder or an absolute folder of PATH (see
// posix_search_folders); nothing when none holds it. For starts that go
// another way (a double fork and exec), so that they search as these do.
std::optional<std::filesystem::path> find_posix_program(std::string_view name);

// The first `folder / (name + extension)` for which `exists` is true.
std::optional<std::filesystem::path> find_program(
    std::string_view name, std::string_view extension,
    const std::vector<std::filesystem::path>& folders,
    const std::function<bool(const std::filesystem::path&)>& exists);

// One argument quoted as the Microsoft C runtime splits command lines:
// quoted when empty or holding a space or tab (or when `always_quote`), a
// double quote escaped with a backslash, and a run of backslashes doubled
// where it stands before a double quote or the closing quote.
std::string quote_windows_argument(std::string_view argument, bool always_quote = false);

// The whole Windows command line: the program name always quoted, then each
// argument quoted, separated by single spaces. Fails when any of them holds
// a NUL character.
std::expected<std::string, launch_error> windows_command_line(
    std::string_view program, const std::vector<std::string>& arguments);

}  // namespace brenwick::platform
