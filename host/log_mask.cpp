#include "host/log_mask.h"

#include <algorithm>
#include <array>

#include "common/text.h"

namespace brenwick {
namespace {

// The query names whose values are the member's login, lower case.
constexpr std::array<std::string_view, 2> k_member_names{"memno", "memname"};

// Appends the link's text with its query values masked.
void append_masked_link(std::string& out, std::string_view link) {
    const auto query = link.find('?');
    if (query == std::string_view::npos) {
        out += link;
        return;
    }
    out += link.substr(0, query + 1);
    std::string_view rest = link.substr(query + 1);
    bool first = true;
    while (true) {
        const auto amp = rest.find('&');
        const std::string_view part = rest.substr(0, amp);
        if (!first)
            out += '&';
        first = false;
        if (const auto eq = part.find('='); eq != std::string_view::npos) {
            out += part.substr(0, eq + 1);
            out += "***";
        } else if (!part.empty()) {
            out += "***";
        }
        if (amp == std::string_view::npos)
            break;
        rest.remove_prefix(amp + 1);
    }
}

// Where a quoted link ends: at the first double quote that is not escaped.
std::size_t quoted_end(std::string_view line, std::size_t from) {
    for (std::size_t i = from; i < line.size(); ++i) {
        if (line[i] == '\\')
            ++i;
        else if (line[i] == '"')
            return i;
    }
    return line.size();
}

std::string mask_links(std::string_view line, const std::vector<std::string>& markers) {
    if (markers.empty() || line.find("://") == std::string_view::npos)
        return std::string(line);
    const std::string lower = ascii_lowercase(line);
    std::string out;
    std::size_t pos = 0;
    while (pos < line.size()) {
        std::size_t at = std::string::npos;
        for (const auto& marker : markers) at = std::min(at, lower.find(marker, pos));
        if (at == std::string::npos)
            break;
        out += line.substr(pos, at - pos);
        const bool quoted = at > 0 && line[at - 1] == '"';
        const std::size_t end = quoted ? quoted_end(line, at) : line.size();
        append_masked_link(out, line.substr(at, end - at));
        pos = end;
    }
    if (pos < line.size())
        out += line.substr(pos);
    return out;
}

// A name that continues the word before it is another name ("xmemNo").
// Only ASCII continues one: after any other character the name is masked,
// the safer side.
bool continues_a_word(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
           c == '-' || c == '.' || c == '%';
}

bool ends_a_value(char c) {
    return std::string_view("&# \t\r\n\"'<>\\`").find(c) != std::string_view::npos;
}

// The length of the member name that starts at `at` with its "=", or 0.
std::size_t member_name_at(std::string_view lower, std::size_t at) {
    if (at > 0 && continues_a_word(lower[at - 1]))
        return 0;
    for (const auto name : k_member_names) {
        if (lower.substr(at, name.size()) == name && lower.substr(at + name.size(), 1) == "=")
            return name.size() + 1;
    }
    return 0;
}

std::string mask_member_values(std::string line) {
    // Most lines name no member at all: they go through as they are.
    const std::string lower = ascii_lowercase(line);
    if (lower.find("mem") == std::string::npos)
        return line;
    std::string out;
    std::size_t pos = 0;
    while (pos < line.size()) {
        const std::size_t named = member_name_at(lower, pos);
        if (named == 0) {
            out += line[pos++];
            continue;
        }
        out.append(line, pos, named);
        pos += named;
        while (pos < line.size() && !ends_a_value(line[pos])) ++pos;
        out += "***";
    }
    return out;
}

}  // namespace

log_mask::log_mask(const std::vector<std::string>& schemes) {
    for (const auto& scheme : schemes) {
        if (!scheme.empty())
            m_markers.push_back(ascii_lowercase(scheme) + "://");
    }
}

std::string log_mask::apply(std::string_view line) const {
    return mask_member_values(mask_links(line, m_markers));
}

std::string mask_link_values(std::string_view line, const std::vector<std::string>& schemes) {
    return log_mask(schemes).apply(line);
}

}  // namespace brenwick
