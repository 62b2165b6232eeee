// Turning bytes from the system (paths, a child's output) into UTF-8 text.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace brenwick::services {

// The bytes as UTF-8 with each invalid sequence replaced by U+FFFD.
std::string lossy_text(std::string_view bytes);

// A path as text for the page, a script or a log, unrepresentable
// characters replaced by U+FFFD.
std::string path_text(const std::filesystem::path& path);

// A child's output as text: `lossy_text`, then leading and trailing Unicode
// white space removed.
std::string output_text(std::string_view bytes);

}  // namespace brenwick::services
