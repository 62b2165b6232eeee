#include "host/services/text.h"

#include <vector>

namespace brenwick::services {
namespace {

// Decodes one UTF-8 sequence at `pos`. An invalid sequence gives U+FFFD
// and consumes its maximal valid prefix, as decoders in browsers do.
char32_t next_code_point(std::string_view text, std::size_t& pos) {
    const auto lead = static_cast<unsigned char>(text[pos++]);
    if (lead < 0x80) {
        return lead;
    }
    int need = 0;
    char32_t cp = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
        cp = lead & 0x1FU;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        cp = lead & 0x0FU;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        cp = lead & 0x07U;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0xFFFD;
    }
    for (int i = 0; i < need; ++i) {
        if (pos >= text.size()) {
            return 0xFFFD;
        }
        const auto byte = static_cast<unsigned char>(text[pos]);
        if (byte < low || byte > high) {
            return 0xFFFD;
        }
        low = 0x80;
        high = 0xBF;
        cp = (cp << 6) | (byte & 0x3FU);
        ++pos;
    }
    return cp;
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Unicode's White_Space property.
bool is_white_space(char32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
           cp == 0x205F || cp == 0x3000;
}

std::vector<char32_t> code_points(std::string_view bytes) {
    std::vector<char32_t> points;
    for (std::size_t pos = 0; pos < bytes.size();) {
        points.push_back(next_code_point(bytes, pos));
    }
    return points;
}

}  // namespace

std::string lossy_text(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char32_t cp : code_points(bytes)) {
        append_utf8(out, cp);
    }
    return out;
}

std::string path_text(const std::filesystem::path& path) {
    return lossy_text(path.string());
}

std::string output_text(std::string_view bytes) {
    const std::vector<char32_t> points = code_points(bytes);
    std::size_t begin = 0;
    std::size_t end = points.size();
    while (begin < end && is_white_space(points[begin])) {
        ++begin;
    }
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
