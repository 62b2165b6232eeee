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
// shows only when the data is flushed at close.
std::expected<void, std::string> write_file(const std::filesystem::path& path,
                                            std::span<const std::uint8_t> bytes);

}  // namespace brenwick::platform
