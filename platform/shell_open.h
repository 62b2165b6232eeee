// Starting a program (or a file with its associated program) the way the
// desktop's "open" action does. Windows: ShellExecuteW with the "open" verb,
// the arguments joined by single spaces and normal window display. POSIX:
// fork and exec of the program with the argument list.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace brenwick::platform {

// Starts `program` with `args` and returns without waiting for it. Fails
// with the system's text when the program could not be started at all.
std::expected<void, std::string> shell_open(const std::filesystem::path& program,
                                            const std::vector<std::string>& args);

// Opens the document at `path` with the desktop's default application for
// its kind (Windows: ShellExecuteW's "open" on the file; POSIX: xdg-open)
// and returns without waiting.
std::expected<void, std::string> open_document(const std::filesystem::path& path);

}  // namespace brenwick::platform
