// How one WinHTTP request finds its proxy and answers the proxy's sign-in.
// The proxy is the one the user's Internet settings give for the request's
// address, resolved as the page's browser resolves it (automatic detection,
// then the configuration script, then the fixed proxy and its bypass list)
// and set on the request, so the report names the proxy the request really
// took. WinHTTP's automatic mode, where the system has it, is the session's
// and covers what the settings cannot say.
#pragma once

#include <windows.h>
// winhttp.h must follow windows.h.
#include <winhttp.h>

#include <chrono>
#include <optional>
#include <string>

#include "updater/http_client.h"

namespace brenwick::updater::winhttp {

// The proxy chosen for one request.
struct proxy_decision {
    // What the request is given as WINHTTP_OPTION_PROXY: a proxy list, or
    // empty for a direct connection. None: the session's own choice stands
    // (the settings could not be read, or name nothing).
    std::optional<std::wstring> proxy;
    // "host:port" for the report; empty: direct or unknown.
    std::string name;
    // What chose it, as proxy_report::source names it.
    std::string source;
    // Why an automatic configuration that was looked for was not used, as
    // proxy_report::note has it; empty otherwise.
    std::string note = {};
};

// Resolves the proxy for `url` (host `host`, port `port`) from the current
// user's Internet settings with `session` (whose time-outs also bound the
// script's download). A configuration script or automatic detection that
// fails leaves the request to the fixed proxy if one is set, else direct.
proxy_decision resolve_system_proxy(HINTERNET session, const std::wstring& url,
                                    const std::wstring& host, INTERNET_PORT port, bool secure);

// Sets the decision on `request`; a decision without a proxy sets nothing.
bool apply_proxy(HINTERNET request, const proxy_decision& decision);

// What answering a proxy's 407 came to.
struct proxy_challenge {
    bool answered = false;  // credentials were set; send the request again
    std::string scheme;     // the scheme answered, or the offered one named
    std::string offered;    // every scheme offered, strongest first
};

// Answers the 407 that `request` received: with Negotiate or NTLM (the
// stronger offered) and the logged-on user's identity, the automatic logon
// allowed for this request. Basic and the others are never answered.
proxy_challenge answer_proxy_challenge(HINTERNET request);

}  // namespace brenwick::updater::winhttp
