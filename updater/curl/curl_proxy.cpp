#include "updater/curl/curl_proxy.h"

#include "common/text.h"
#include "updater/curl/proxy_choice.h"
#include "updater/http_client_backend.h"

namespace brenwick::updater {
namespace {

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

long info_long(CURL* curl, CURLINFO info) {
    long value = 0;
    return curl_easy_getinfo(curl, info, &value) == CURLE_OK ? value : 0;
}

}  // namespace

void apply_proxy(CURL* curl, const proxy_decision& decision) {
    // An empty proxy turns libcurl's own reading of the *_proxy variables
    // off, so a direct decision stays direct.
    curl_easy_setopt(curl, CURLOPT_PROXY, decision.address.c_str());
    if (decision.address.empty())
        return;
    // With more than one scheme allowed libcurl first asks without a
    // sign-in, then answers the safest scheme of the 407's Proxy-
    // Authenticate that it is allowed (Negotiate before NTLM before Basic),
    // on the same connection as NTLM needs; no prompt ever.
    if (address_has_credentials(decision.address)) {
        // Whoever wrote the address gave its sign-in: libcurl decodes it.
        curl_easy_setopt(curl, CURLOPT_PROXYAUTH, proxy_auth_flags(true));
    } else if (decision.credentials) {
        curl_easy_setopt(curl, CURLOPT_PROXYAUTH, proxy_auth_flags(true));
        curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, decision.credentials->user.c_str());
        curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, decision.credentials->password.c_str());
    } else {
        // ":" turns libcurl's proxy sign-in on with no name of ours: its
        // Negotiate takes the user's Kerberos ticket from GSS-API's
        // credential cache (the name and password are not used). Its NTLM
        // has no single sign-on on Linux (that would be winbind's helper,
        // CURLAUTH_NTLM_WB, which needs a domain member running Samba): it
        // answers the challenge with an empty user name and domain, the
        // workstation name "WORKSTATION" and responses made from an empty
        // password, an anonymous sign-in that only a proxy letting
        // anonymous users in accepts.
        curl_easy_setopt(curl, CURLOPT_PROXYAUTH, proxy_auth_flags(false));
        curl_easy_setopt(curl, CURLOPT_PROXYUSERPWD, ":");
    }
}

void watch_incoming_header(proxy_watch& watch, std::string_view line) {
    if (line.starts_with("HTTP/")) {
        const auto space = line.find(' ');
        watch.in_refusal = space != line.npos && trimmed(line.substr(space)).substr(0, 3) == "407";
        if (watch.in_refusal)
            watch.challenges.clear();
        return;
    }
    constexpr std::string_view name = "Proxy-Authenticate:";
    if (watch.in_refusal && line.size() > name.size() &&
        equals_ignoring_ascii_case(line.substr(0, name.size()), name))
        watch.challenges.emplace_back(trimmed(line.substr(name.size())));
}

void watch_outgoing_headers(proxy_watch& watch, std::string_view headers) {
    // Only the scheme word is kept: the credentials after it are never
    // copied anywhere.
    while (!headers.empty()) {
        const auto end = headers.find('\n');
        if (auto scheme = answered_scheme(headers.substr(0, end)); !scheme.empty())
            watch.answered = std::move(scheme);
        if (end == headers.npos)
            break;
        headers.remove_prefix(end + 1);
    }
}

std::optional<std::string> proxy_refusal(CURL* curl, const proxy_watch& watch,
                                         const proxy_decision& decision, long final_status) {
    if (decision.address.empty())
        return std::nullopt;
    const bool refused = info_long(curl, CURLINFO_HTTP_CONNECTCODE) == 407 || final_status == 407;
    if (!refused)
        return std::nullopt;
    std::string schemes = schemes_text(watch.challenges);
    if (schemes.empty())
        schemes = "-";
    return proxy_auth_failure(shown_proxy(decision.address), schemes);
}

proxy_report proxy_report_of(CURL* curl, const proxy_watch& watch, const proxy_decision& decision) {
    proxy_report report;
    report.proxy = shown_proxy(decision.address);
    report.source = decision.source;
    report.note = decision.note;
    const bool refused = info_long(curl, CURLINFO_HTTP_CONNECTCODE) == 407 ||
                         info_long(curl, CURLINFO_RESPONSE_CODE) == 407;
    if (!watch.answered.empty()) {
        report.auth_scheme = watch.answered;
        report.auth_result = refused ? "refused" : "passed";
    } else if (refused) {
        // Asked for a sign-in none may answer (Basic without the desktop's
        // credentials): the schemes asked for, with no result.
        report.auth_scheme = schemes_text(watch.challenges);
    }
    return report;
}

}  // namespace brenwick::updater
