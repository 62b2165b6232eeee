// Paths and UTF-8 text. Inside the program every text is UTF-8; a path
// meets text only through these two functions. On Windows they convert to
// and from the path's UTF-16 form (never through the ANSI code page, which
// would break Korean user and folder names in other system locales); on
// POSIX a path is its bytes.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace brenwick::platform {

// The path as UTF-8 text. On Windows an unpaired surrogate becomes U+FFFD.
std::string utf8_from_path(const std::filesystem::path& path);

// The path named by UTF-8 text. On Windows an invalid sequence becomes
// U+FFFD.
std::filesystem::path path_from_utf8(std::string_view text);

}  // namespace brenwick::platform
