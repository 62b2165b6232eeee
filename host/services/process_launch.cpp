#include "host/services/process_launch.h"

#include <utility>

#include "common/os_error.h"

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

}  // namespace

std::string launch_error_text(const platform::launch_error& error) {
    switch (error.reason) {
        case platform::launch_error::kind::program_not_found:
            return "program not found";
        case platform::launch_error::kind::nul_byte:
            return "nul byte found in provided data";
        case platform::launch_error::kind::os:
            break;
    }
    return os_error_text(error.code);
}

std::expected<void, std::string> start_detached(std::string program,
                                                std::vector<std::string> arguments,
                                                std::uint32_t creation_flags) {
    const auto started = platform::start_detached(
        platform::launch{std::move(program), std::move(arguments), creation_flags});
    if (!started) {
        return std::unexpected(launch_error_text(started.error()));
    }
    return {};
}

std::expected<platform::captured_output, std::string> run_captured(
    std::string program, std::vector<std::string> arguments, std::uint32_t creation_flags) {
    auto ran = platform::run_captured(
        platform::launch{std::move(program), std::move(arguments), creation_flags});
    if (!ran) {
        return std::unexpected(launch_error_text(ran.error()));
    }
    return std::move(*ran);
}

std::string escape_single_quoted(std::string_view text) {
    // PowerShell also closes a '...' literal at U+2018 to U+201B, so a name
    // such as "John’s Photos" would end the literal early; each of these is
    // doubled like the apostrophe and reads back as itself.
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::string_view rest = text.substr(i);
        if (rest.size() >= 3 && rest.starts_with("\xE2\x80") &&
            static_cast<unsigned char>(rest[2]) >= 0x98 &&
            static_cast<unsigned char>(rest[2]) <= 0x9B) {
            out.append(rest.substr(0, 3));
            out.append(rest.substr(0, 3));
            i += 2;
            continue;
        }
        out.push_back(text[i]);
        if (text[i] == '\'') {
            out.push_back('\'');
        }
    }
    return out;
}

std::string escape_double_quoted(std::string_view text, bool newlines) {
    // One pass gives the same result as the three ordered replacements: the
    // backticks added for quotes and line feeds are never doubled.
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::string_view rest = text.substr(i);
        const char c = text[i];
        if (c == '`') {
            out += "``";
        } else if (c == '"' || c == '$') {
            out.push_back('`');
            out.push_back(c);
        } else if (rest.starts_with("\xE2\x80\x9C") || rest.starts_with("\xE2\x80\x9D") ||
                   rest.starts_with("\xE2\x80\x9E")) {
            out.push_back('`');
            out.append(rest.substr(0, 3));
            i += 2;
        } else if (c == '\n' && newlines) {
            out += "`n";
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string output_text(std::string_view bytes) {
    std::vector<char32_t> points;
    for (std::size_t pos = 0; pos < bytes.size();) {
        points.push_back(next_code_point(bytes, pos));
    }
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
