#include "updater/proxy_address.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "common/text.h"

namespace brenwick::updater {
namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && is_blank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

std::string refused(std::string_view setting, std::string_view why) {
    return "the proxy `" + std::string(setting) + "` cannot be used: " + std::string(why);
}

// A proxy list separates entries by blanks and ";" and names schemes with
// "=": a host holding any of them would smuggle in another entry.
bool is_host(std::string_view host) {
    return !host.empty() && std::ranges::none_of(host, [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7F || c == ';' || c == '=' || c == '/' || c == '@';
    });
}

bool is_port(std::string_view port) {
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    return !port.empty() && ec == std::errc{} && end == port.data() + port.size() && value >= 1 &&
           value <= 65535;
}

}  // namespace

std::expected<std::optional<std::string>, std::string> http_proxy_server(std::string_view setting) {
    std::string_view rest = trim(setting);
    if (rest.empty()) {
        return std::optional<std::string>{};
    }
    if (const auto scheme_end = rest.find("://"); scheme_end != rest.npos) {
        if (!equals_ignoring_ascii_case(rest.substr(0, scheme_end), "http")) {
            return std::unexpected(refused(setting, "only http:// proxies are supported"));
        }
        rest.remove_prefix(scheme_end + 3);
    }
    rest = rest.substr(0, rest.find('/'));
    if (rest.find('@') != rest.npos) {
        return std::unexpected(refused(setting, "a user name in the address is not supported"));
    }
    // "[::1]:8080": the port's colon is the one after the closing bracket.
    const auto host_end = rest.starts_with('[') ? rest.find(']') : rest.find(':');
    if (rest.starts_with('[') && host_end == rest.npos) {
        return std::unexpected(refused(setting, "the IPv6 address has no closing bracket"));
    }
    const std::string_view host =
        rest.starts_with('[') ? rest.substr(0, host_end + 1) : rest.substr(0, host_end);
    std::string_view port = rest.substr(host.size());
    if (!is_host(host)) {
        return std::unexpected(refused(setting, "the host name is empty or malformed"));
    }
    if (port.empty()) {
        return std::optional<std::string>{std::string(host) + ":1080"};
    }
    if (!port.starts_with(':') || !is_port(port.substr(1))) {
        return std::unexpected(refused(setting, "the port must be a number from 1 to 65535"));
    }
    return std::optional<std::string>{std::string(host) + std::string(port)};
}

namespace {

// A URL scheme's word ("http", "socks5"): what may stand before "=" in a
// WinHTTP list entry or before "://", as against a user name or password.
bool is_scheme_word(std::string_view word) {
    if (word.empty() || !std::isalpha(static_cast<unsigned char>(word.front())))
        return false;
    return std::ranges::all_of(word, [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    });
}

std::string mask_entry(std::string_view entry) {
    const auto at = entry.rfind('@');
    if (at == std::string_view::npos)
        return std::string(entry);
    std::size_t name = 0;
    if (const auto equals = entry.find('=');
        equals != std::string_view::npos && equals < at && is_scheme_word(entry.substr(0, equals)))
        name = equals + 1;
    if (const auto slashes = entry.find("://", name);
        slashes != std::string_view::npos && slashes < at &&
        is_scheme_word(entry.substr(name, slashes - name)))
        name = slashes + 3;
    return std::string(entry.substr(0, name)) + "***" + std::string(entry.substr(at));
}

}  // namespace

std::string mask_proxy_credentials(std::string_view text) {
    std::string out;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto end = std::min(text.find_first_of("; \t", start), text.size());
        out += mask_entry(text.substr(start, end - start));
        if (end < text.size())
            out.push_back(text[end]);
        start = end + 1;
    }
    return out;
}

}  // namespace brenwick::updater
