// The final response's head as the updater reads it from WinHTTP.
#pragma once

#include <windows.h>
// winhttp.h must follow windows.h.
#include <winhttp.h>

#include <optional>
#include <string>

#include "updater/http_client.h"

namespace brenwick::updater::winhttp {

// The status, its reason phrase and the Content-Length of the response
// `request` received.
http_head read_head(HINTERNET request);

// Why a redirect that is still the final answer (WinHTTP declined to follow
// it: from https to http, or to another scheme) fails the request; nothing
// for any other status.
std::optional<std::string> declined_redirect(HINTERNET request, long status);

}  // namespace brenwick::updater::winhttp
