// Checking the connection to a service host for a diagnosis: one GET of an
// address that stops at the response's head, with every step's time, the
// server's certificate and the answer's status, within one time limit.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "updater/http_client.h"

namespace brenwick::updater {

struct connection_check {
    std::string url;
    connection_report report;
    long status = 0;      // the final response's status; 0 when none came
    std::string reason;   // its status text ("200 OK")
    std::string failure;  // empty when an answer came
    bool timed_out = false;
    std::chrono::milliseconds took{0};
};

// What a diagnosis asks of the updater module: each address checked (at
// the same time, each within `limit`), and the proxy the HTTP client uses.
struct connection_diagnosis {
    std::vector<connection_check> checks;
    std::string proxy;
};

// Checks `url` with `options` (its time limits are replaced by `limit`).
connection_check check_connection(const std::string& url, http_options options,
                                  std::chrono::milliseconds limit);

// Checks every address at once and describes the proxy.
connection_diagnosis run_connection_checks(const std::vector<std::string>& urls,
                                           const std::string& extra_ca_file,
                                           std::chrono::milliseconds limit);

// The proxy the HTTP client uses when the options name none, as the
// system's settings give it (Linux: the desktop's proxy settings as GIO
// reads them, else the environment's *_proxy variables; WinHTTP: the user's
// Internet settings). A user name and password in a
// proxy address are never shown.
std::string describe_system_proxy();

}  // namespace brenwick::updater
