#include "host/deep_link_text.h"

namespace brenwick {
namespace {

// U+2028 and U+2029 in UTF-8. Older script engines end a string literal at
// them, so they are escaped even though current ones accept them.
constexpr std::string_view k_line_separator = "\xE2\x80\xA8";
constexpr std::string_view k_paragraph_separator = "\xE2\x80\xA9";

}  // namespace

bool is_deep_link(std::string_view text) {
    return text.starts_with(k_deep_link_prefix);
}

bool is_login_link(std::string_view text) {
    return text.starts_with(k_login_link_prefix);
}

std::optional<std::string_view> login_query(std::string_view text) {
    if (!is_login_link(text))
        return std::nullopt;
    const auto first = text.find('?');
    if (first == std::string_view::npos)
        return std::nullopt;
    const auto rest = text.substr(first + 1);
    return rest.substr(0, rest.find('?'));
}

std::string escape_js_single_quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8 + 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\'') {
            out += "\\'";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (text.substr(i).starts_with(k_line_separator)) {
            out += "\\u2028";
            i += k_line_separator.size() - 1;
        } else if (text.substr(i).starts_with(k_paragraph_separator)) {
            out += "\\u2029";
            i += k_paragraph_separator.size() - 1;
        } else {
            out += c;
        }
    }
    return out;
}

std::string delivery_script(std::string_view query) {
    return "window.handleDeepLink('" + escape_js_single_quoted(query) + "');";
}

}  // namespace brenwick
