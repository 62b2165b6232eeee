// Writing whole files.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

namespace brenwick::platform {

// Creates or replaces the file at `path` with `bytes` and closes it. Fails
// with the system's text (" (os error N)" form), including a failure that
// shows only when the data is flushed at close. On POSIX a symbolic link in
// the file's place is refused (ELOOP) rather than followed.
std::expected<void, std::string> write_file(const std::filesystem::path& path,
                                            std::span<const std::uint8_t> bytes);

}  // namespace brenwick::platform
