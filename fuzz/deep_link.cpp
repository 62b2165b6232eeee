// Deep links: the login query taken from any text is a part of it without
// "?", and its delivery script is one single-quoted JavaScript string call
// whose literal reads back as exactly the query and that no line break,
// separator or stray apostrophe can end early.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz/fuzz_support.h"
#include "host/deep_link_text.h"

namespace {

// Reads the content of a single-quoted literal written with the escapes
// the delivery script uses; nothing when a character would end it early or
// an escape is not one of them.
std::optional<std::string> read_literal(std::string_view body) {
    std::string out;
    for (std::size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (c == '\'' || c == '\n' || c == '\r')
            return std::nullopt;
        if (body.substr(i).starts_with("\xE2\x80\xA8") ||
            body.substr(i).starts_with("\xE2\x80\xA9"))
            return std::nullopt;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i == body.size())
            return std::nullopt;
        switch (body[i]) {
            case '\\':
                out += '\\';
                break;
            case '\'':
                out += '\'';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 'u':
                if (body.substr(i + 1).starts_with("2028")) {
                    out += "\xE2\x80\xA8";
                } else if (body.substr(i + 1).starts_with("2029")) {
                    out += "\xE2\x80\xA9";
                } else {
                    return std::nullopt;
                }
                i += 4;
                break;
            default:
                return std::nullopt;
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brenwick;
    const auto text = fuzz::as_text(data, size);
    if (is_login_link(text) && !is_deep_link(text))
        fuzz::fail("a login link that is no deep link", text);
    // Every text as a query, and the query of every login link.
    std::string_view queries[2] = {text, {}};
    std::size_t count = 1;
    if (const auto query = login_query(text)) {
        if (!is_login_link(text) || query->find('?') != std::string_view::npos ||
            !text.contains(*query)) {
            fuzz::fail("query is not a part of a login link", text, *query);
        }
        queries[count++] = *query;
    }
    constexpr std::string_view head = "window.handleDeepLink('";
    constexpr std::string_view tail = "');";
    for (std::size_t i = 0; i < count; ++i) {
        const auto script = delivery_script(queries[i]);
        if (!script.starts_with(head) || !script.ends_with(tail))
            fuzz::fail("script is not one call", script);
        const auto body =
            std::string_view(script).substr(head.size(), script.size() - head.size() - tail.size());
        const auto literal = read_literal(body);
        if (!literal)
            fuzz::fail("literal ends early or holds an unknown escape", queries[i], script);
        if (*literal != queries[i])
            fuzz::fail("literal reads back as another text", queries[i], *literal);
    }
    return 0;
}
