#include "updater/curl/proxy_choice.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>

#include "common/text.h"

namespace brenwick::updater {
namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A token character of RFC 9110 (tchar), which a scheme's name is made of.
bool is_token_char(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// The pieces between commas outside quoted strings.
std::vector<std::string_view> comma_pieces(std::string_view value) {
    std::vector<std::string_view> pieces;
    bool quoted = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (quoted && value[i] == '\\') {
            ++i;  // an escaped character, a quote among them
        } else if (value[i] == '"') {
            quoted = !quoted;
        } else if (!quoted && value[i] == ',') {
            pieces.push_back(value.substr(start, i - start));
            start = i + 1;
        }
    }
    pieces.push_back(value.substr(start));
    return pieces;
}

std::string_view trim_blanks(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace

std::string desktop_proxy_source(std::string_view mode, std::string_view autoconfig_url) {
    if (mode == "manual")
        return "manual";
    if (mode == "auto")
        return trim_blanks(autoconfig_url).empty() ? "auto-detection" : "script";
    return "none";
}

std::vector<std::string> offered_schemes(std::string_view header_value) {
    // A challenge is "scheme [token68 | param, param...]", and challenges
    // are separated by commas too: a piece whose first word is a bare token
    // (no "=" right after it) starts a challenge, a "name=value" piece
    // continues the one before.
    std::vector<std::string> schemes;
    for (std::string_view piece : comma_pieces(header_value)) {
        piece = trim_blanks(piece);
        std::size_t end = 0;
        while (end < piece.size() && is_token_char(piece[end])) ++end;
        if (end == 0)
            continue;
        const std::string_view after = trim_blanks(piece.substr(end));
        if (!after.empty() && after.front() == '=')
            continue;  // a parameter of the challenge before
        if (end < piece.size() && !is_blank(piece[end]))
            continue;  // not a token followed by a blank: no scheme
        schemes.emplace_back(piece.substr(0, end));
    }
    return schemes;
}

std::string schemes_text(const std::vector<std::string>& header_values) {
    std::vector<std::string> seen;
    std::string text;
    for (const auto& value : header_values) {
        for (auto& scheme : offered_schemes(value)) {
            const bool known = std::any_of(seen.begin(), seen.end(), [&](const std::string& s) {
                return equals_ignoring_ascii_case(s, scheme);
            });
            if (known)
                continue;
            if (!text.empty())
                text += ", ";
            text += scheme;
            seen.push_back(std::move(scheme));
        }
    }
    return text;
}

unsigned long proxy_auth_flags(bool desktop_credentials) {
    unsigned long flags = CURLAUTH_NEGOTIATE | CURLAUTH_NTLM;
    if (desktop_credentials)
        flags |= CURLAUTH_BASIC;
    return flags;
}

std::string answered_scheme(std::string_view header_line) {
    constexpr std::string_view name = "Proxy-Authorization:";
    if (header_line.size() <= name.size() ||
        !equals_ignoring_ascii_case(header_line.substr(0, name.size()), name))
        return {};
    const std::string_view value = trim_blanks(header_line.substr(name.size()));
    std::size_t end = 0;
    while (end < value.size() && is_token_char(value[end])) ++end;
    return std::string(value.substr(0, end));
}

std::optional<std::string> curl_proxy_address(std::string_view gio_address) {
    const auto separator = gio_address.find("://");
    if (separator == std::string_view::npos)
        return std::nullopt;
    std::string scheme(gio_address.substr(0, separator));
    for (char& c : scheme) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    // GIO's "socks" means any SOCKS version; libcurl's plain "socks" has
    // no such meaning, version 5 is the one proxies serve today.
    if (scheme == "socks")
        scheme = "socks5";
    constexpr std::array<std::string_view, 6> supported = {"http",    "https",  "socks4",
                                                           "socks4a", "socks5", "socks5h"};
    if (std::find(supported.begin(), supported.end(), scheme) == supported.end())
        return std::nullopt;
    const std::string_view rest = gio_address.substr(separator + 3);
    if (shown_proxy(rest).empty())
        return std::nullopt;
    return scheme + "://" + std::string(rest);
}

bool address_has_credentials(std::string_view address) {
    if (const auto separator = address.find("://"); separator != std::string_view::npos)
        address.remove_prefix(separator + 3);
    return address.substr(0, address.find('/')).find('@') != std::string_view::npos;
}

std::string shown_proxy(std::string_view address) {
    if (const auto separator = address.find("://"); separator != std::string_view::npos)
        address.remove_prefix(separator + 3);
    address = address.substr(0, address.find('/'));
    if (const auto at = address.rfind('@'); at != std::string_view::npos)
        address.remove_prefix(at + 1);
    return std::string(address);
}

}  // namespace brenwick::updater
