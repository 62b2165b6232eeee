// A Windows path is UTF-16, and the standard library's own conversions do
// not do here what the program needs: path(std::string) reads the bytes as
// the C runtime's narrow characters rather than as UTF-8, and u8string() and
// path(std::u8string) throw on an unpaired surrogate or an invalid
// sequence. Paths therefore meet text through the one pair of wide
// conversions, which replace what they cannot convert.
#include "platform/utf8_path.h"

#include "platform/win32/wide_text.h"

namespace brenwick::platform {

std::string utf8_from_path(const std::filesystem::path& path) {
    return utf8_from_wide(path.native());
}

std::filesystem::path path_from_utf8(std::string_view text) {
    return std::filesystem::path(wide_from_utf8(text));
}

}  // namespace brenwick::platform
