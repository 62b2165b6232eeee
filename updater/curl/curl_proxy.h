// A request's proxy and its sign-in on a libcurl handle, what the proxy
// answered, and how that shows in the report and the failure text.
#pragma once

#include <curl/curl.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "updater/curl/desktop_proxy.h"
#include "updater/http_client.h"

namespace brenwick::updater {

// What the proxy asked for and what was answered, collected from the
// transfer's header lines.
struct proxy_watch {
    // The Proxy-Authenticate values of the latest 407 answer.
    std::vector<std::string> challenges;
    bool in_refusal = false;  // the answer being read is a 407
    // The scheme of the latest Proxy-Authorization header sent.
    std::string answered;
};

// Sets the proxy of `decision` on `curl`: a direct connection for none
// (also against the environment's variables), else the proxy with the
// sign-ins it may answer (see proxy_auth_flags). The handle keeps copies
// of the texts.
void apply_proxy(CURL* curl, const proxy_decision& decision);

// One incoming header line of any answer (the proxy's to CONNECT
// included): notes a 407's challenges.
void watch_incoming_header(proxy_watch& watch, std::string_view line);

// The request headers libcurl sent (CURLINFO_HEADER_OUT): notes the
// scheme of a Proxy-Authorization among them.
void watch_outgoing_headers(proxy_watch& watch, std::string_view headers);

// The failure detail when the proxy still refused the request with 407
// (to CONNECT, or as the answer to a plain http request), else none.
std::optional<std::string> proxy_refusal(CURL* curl, const proxy_watch& watch,
                                         const proxy_decision& decision, long final_status);

// The report's proxy part: the proxy, its source, the scheme answered and
// whether it passed.
proxy_report proxy_report_of(CURL* curl, const proxy_watch& watch, const proxy_decision& decision);

}  // namespace brenwick::updater
