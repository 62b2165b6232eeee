/*
 * Converts system bytes and paths to valid UTF-8 and trims captured output. output_text works on
 * decoded code points rather than bytes, so a multi-byte space such as U+3000 is removed whole.
 */
#include "host/services/text.h"

#include <vector>

#include "common/utf8.h"
#include "platform/utf8_path.h"

namespace brenwick::services {
namespace {

// Unicode's White_Space property.
bool is_white_space(char32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
           cp == 0x205F || cp == 0x3000;
}

std::vector<char32_t> code_points(std::string_view bytes) {
    std::vector<char32_t> points;
    // The loop has no increment of its own: next_code_point moves `pos` forward.
    for (std::size_t pos = 0; pos < bytes.size();) {
        points.push_back(next_code_point(bytes, pos));
    }
    return points;
}

}  // namespace

std::string lossy_text(std::string_view bytes) {
    return utf8_lossy(bytes);
}

std::string path_text(const std::filesystem::path& path) {
    return lossy_text(platform::utf8_from_path(path));
}

std::string output_text(std::string_view bytes) {
    const std::vector<char32_t> points = code_points(bytes);
    std::size_t begin = 0;
    std::size_t end = points.size();
    while (begin < end && is_white_space(points[begin])) {
        ++begin;
    }
    // Stopping at `begin` keeps blank input from running past the start: for " \r\n" both indexes
    // meet at 3 and the result is empty.
    while (end > begin && is_white_space(points[end - 1])) {
        --end;
    }
    std::string out;
    for (std::size_t i = begin; i < end; ++i) {
        append_utf8(out, points[i]);
    }
    return out;
}

}  // namespace brenwick::services
