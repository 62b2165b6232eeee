#include "updater/winhttp/proxy_rules.h"

#include <array>
#include <cctype>
#include <charconv>
#include <string>
#include <utility>
#include <vector>

namespace brenwick::updater::winhttp {
namespace {

// WinHTTP's error codes (winhttp.h) for the automatic configuration.
constexpr unsigned long k_login_failure = 12015;
constexpr unsigned long k_bad_script = 12166;
constexpr unsigned long k_script_not_downloaded = 12167;
constexpr unsigned long k_service_error = 12178;
constexpr unsigned long k_autodetection_failed = 12180;

char lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// The entries of a list separated by any of `separators`, trimmed, the
// empty ones left out.
std::vector<std::string_view> entries(std::string_view list, std::string_view separators) {
    std::vector<std::string_view> out;
    while (!list.empty()) {
        const auto end = list.find_first_of(separators);
        const auto entry = trim(list.substr(0, end));
        if (!entry.empty())
            out.push_back(entry);
        list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
    }
    return out;
}

// "*" matches any run of characters (none included); case is ignored.
bool matches(std::string_view pattern, std::string_view text) {
    std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && lower(pattern[p]) == lower(text[t])) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

std::string_view without_scheme(std::string_view entry) {
    const auto scheme_end = entry.find("://");
    return scheme_end == std::string_view::npos ? entry : entry.substr(scheme_end + 3);
}

// Splits "host:port" (an IPv6 host in brackets) into its host pattern and
// port; no port, or one that is not a number, gives none.
std::pair<std::string_view, std::optional<unsigned>> split_port(std::string_view entry) {
    const auto colon = entry.rfind(':');
    const auto bracket = entry.rfind(']');
    if (colon == std::string_view::npos || (bracket != std::string_view::npos && colon < bracket) ||
        (entry.find(':') != colon && bracket == std::string_view::npos)) {
        return {entry, std::nullopt};
    }
    unsigned port = 0;
    const auto digits = entry.substr(colon + 1);
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    if (error != std::errc() || end != digits.data() + digits.size())
        return {entry, std::nullopt};
    return {entry.substr(0, colon), port};
}

}  // namespace

bool bypasses_proxy(std::string_view host, unsigned port, std::string_view bypass) {
    for (const auto entry : entries(bypass, "; \t\r\n,")) {
        if (entry == "<local>" || entry == "<LOCAL>") {
            if (host.find('.') == std::string_view::npos &&
                host.find(':') == std::string_view::npos)
                return true;
            continue;
        }
        auto [pattern, entry_port] = split_port(without_scheme(entry));
        if (pattern.size() > 2 && pattern.front() == '[' && pattern.back() == ']')
            pattern = pattern.substr(1, pattern.size() - 2);
        if (matches(pattern, host) && (!entry_port || *entry_port == port))
            return true;
    }
    return false;
}

std::optional<std::string> proxy_for_scheme(std::string_view proxy_server, bool secure) {
    const std::string_view wanted = secure ? "https" : "http";
    std::optional<std::string> general;
    for (const auto entry : entries(proxy_server, "; \t\r\n")) {
        const auto equals = entry.find('=');
        if (equals == std::string_view::npos) {
            if (!general)
                general = std::string(without_scheme(entry));
            continue;
        }
        const auto scheme = entry.substr(0, equals);
        const auto address = trim(entry.substr(equals + 1));
        if (scheme.size() == wanted.size() && matches(wanted, scheme) && !address.empty())
            return std::string(without_scheme(address));
    }
    if (general) {
        // "h:p/" as some settings write it.
        while (!general->empty() && general->back() == '/') general->pop_back();
        if (general->empty())
            return std::nullopt;
    }
    return general;
}

std::string first_proxy(std::string_view list) {
    const auto all = entries(list, "; \t\r\n");
    if (all.empty())
        return {};
    const auto entry = all.front();
    const auto equals = entry.find('=');
    return std::string(
        without_scheme(equals == std::string_view::npos ? entry : entry.substr(equals + 1)));
}

std::optional<unsigned long> proxy_sign_in_scheme(unsigned long offered) {
    for (const auto scheme : {k_scheme_negotiate, k_scheme_ntlm}) {
        if (offered & scheme)
            return scheme;
    }
    return std::nullopt;
}

namespace {
constexpr std::array<std::pair<unsigned long, const char*>, 5> k_scheme_names{{
    {k_scheme_negotiate, "Negotiate"},
    {k_scheme_ntlm, "NTLM"},
    {k_scheme_digest, "Digest"},
    {k_scheme_basic, "Basic"},
    {k_scheme_passport, "Passport"},
}};
}  // namespace

std::string scheme_name(unsigned long scheme) {
    for (const auto& [bit, name] : k_scheme_names) {
        if (bit == scheme)
            return name;
    }
    return {};
}

std::string scheme_names(unsigned long offered) {
    std::string out;
    for (const auto& [bit, name] : k_scheme_names) {
        if (offered & bit)
            out += (out.empty() ? "" : ", ") + std::string(name);
    }
    return out.empty() ? "none" : out;
}

script_failure_action on_script_failure(unsigned long error) {
    switch (error) {
        case k_bad_script:
        case k_script_not_downloaded:
        case k_service_error:
        case k_autodetection_failed:
            return script_failure_action::go_without_script;
        case k_login_failure:
            return script_failure_action::retry_with_sign_in;
        default:
            return script_failure_action::leave_to_session;
    }
}

std::string script_failure_text(unsigned long error) {
    const char* what = nullptr;
    switch (error) {
        case k_bad_script:
            what = "the script does not run";
            break;
        case k_script_not_downloaded:
            what = "the script could not be downloaded";
            break;
        case k_service_error:
            what = "the automatic proxy service failed";
            break;
        case k_autodetection_failed:
            what = "no script was found";
            break;
        case k_login_failure:
            what = "the script's server refused the sign-in";
            break;
        default:
            break;
    }
    const std::string code = "os error " + std::to_string(error);
    return what ? std::string(what) + " (" + code + ")" : code;
}

}  // namespace brenwick::updater::winhttp
