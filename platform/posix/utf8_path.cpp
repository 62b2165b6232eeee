#include "platform/utf8_path.h"

namespace brenwick::platform {

// The standard library's UTF-8 forms, which on POSIX keep the bytes as
// they are.
std::string utf8_from_path(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

std::filesystem::path path_from_utf8(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace brenwick::platform
