// The diagnostic report's lines on the proxy one service host's check
// went through: which proxy and what chose it, and its sign-in.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "updater/http_client.h"

namespace brenwick {

// "key: value" pairs under `prefix` ("host.web_site."):
//   proxy: "proxy.example:3128 (manual)" or "direct (none)"
//   proxy_auth: "NTLM, passed", "Basic, refused", "Basic, not answered"
//     (asked for, none to answer with) or "none" (none asked); only for a
//     request through a proxy
//   proxy_note: why the request went direct although a proxy was looked for
// Nothing for a request whose proxy was not resolved.
std::vector<std::pair<std::string, std::string>> proxy_lines(const std::string& prefix,
                                                             const updater::proxy_report& proxy);

}  // namespace brenwick
