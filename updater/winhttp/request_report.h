// What a WinHTTP request went through, for a diagnosis: when each step
// ended and the server's certificate.
#pragma once

#include <windows.h>
// winhttp.h must follow windows.h.
#include <winhttp.h>

#include <chrono>

#include "updater/http_client.h"

namespace brenwick::updater::winhttp {

// Records when each step of a request ended. WinHTTP calls the status
// callback on the requesting thread itself when it is used synchronously,
// during WinHttpSendRequest and WinHttpReceiveResponse: the name resolved,
// the connection made, the request sent (on https once the TLS handshake
// is done, which WinHTTP does as part of sending) and the response's head
// received.
struct report_recorder {
    connection_report* report;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();

    std::chrono::milliseconds elapsed() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - started);
    }
};

// Has WinHTTP call back into `recorder` (which must outlive the request)
// at each step of `request`; false when WinHTTP refused the callback.
bool watch_steps(HINTERNET request, report_recorder& recorder);

// Records the server certificate's issuer and end, as far as the handshake
// got.
void record_certificate(HINTERNET request, connection_report& report);

}  // namespace brenwick::updater::winhttp
