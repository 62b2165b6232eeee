// HTTPS GET requests for the updater, over the platform's own client: libcurl
// on Linux, WinHTTP on Windows (the system's proxy and certificate store).
// The server's certificate and host name are always verified; an extra
// certificate authority can only be added to the system's, never replace
// verification.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brenwick::updater {

// How long a request may go without progress (no connection, no answer, no
// byte of the body) before it fails, whatever its time limit: a proxy or a
// server that holds the connection open must not hang an update for good.
inline constexpr std::chrono::milliseconds k_default_idle_limit{30000};

using header_list = std::vector<std::pair<std::string, std::string>>;

// How a request's proxy was chosen and whether it let the request through,
// for a diagnosis and for the failure text.
struct proxy_report {
    // "host:port" of the proxy the request went through; empty: direct.
    std::string proxy;
    // What chose it: "option" (the check's own proxy setting), "manual"
    // (the desktop's or Internet settings' fixed proxy), "script" (an
    // automatic configuration script), "auto-detection" (WPAD),
    // "environment" (https_proxy and the like) or "none" (no setting: a
    // direct connection). Empty: not resolved yet.
    std::string source;
    // The sign-in scheme the proxy asked for and that was answered
    // ("Negotiate", "NTLM", "Basic"); empty: the proxy asked for none.
    std::string auth_scheme;
    // "passed" or "refused" once a sign-in was answered; empty otherwise.
    std::string auth_result;
    // Why the request went direct although a proxy was looked for (the
    // lookup failed, the automatic configuration script could not be
    // fetched), for the log; empty otherwise.
    std::string note;
};

// What one request went through, for a diagnosis: when each step ended,
// counted from the request's start (a step not reached has none), and the
// server's certificate as the TLS handshake showed it, also when it was
// not trusted.
struct connection_report {
    bool attempted = false;  // the transfer began (the settings were usable)
    std::optional<std::chrono::milliseconds> resolved;   // the host name's address known
    std::optional<std::chrono::milliseconds> connected;  // TCP connection made
    std::optional<std::chrono::milliseconds> secured;    // TLS handshake done
    std::optional<std::chrono::milliseconds> answered;   // the response's head received
    std::string address;                                 // the address connected to
    std::string certificate_issuer;                      // the server certificate's issuer
    std::string certificate_expiry;                      // as the platform writes its end date
    proxy_report proxy;                                  // the proxy chosen and its sign-in
};

struct http_options {
    header_list headers;  // sent as given, after the user agent
    // The limit on the whole transfer; none or zero: wait indefinitely.
    std::optional<std::chrono::milliseconds> timeout;
    // "host:port" or "http://host:port" (on Linux also libcurl's other
    // forms); none: the system's proxy; empty: none at all.
    std::optional<std::string> proxy;
    // Trusted besides the system's authorities; empty for none. WinHTTP
    // cannot add one, so Windows ignores it: test and demo builds there
    // trust their authority through the user's Root store instead.
    std::string extra_ca_file;
    // No progress for this long fails the request (see
    // k_default_idle_limit); libcurl counts it in whole seconds, at least 1.
    std::chrono::milliseconds idle_limit = k_default_idle_limit;
    // Filled in as far as the request got, also when it fails; none: not
    // recorded.
    connection_report* report = nullptr;
};

// The final response's status and the headers the updater reads.
struct http_head {
    long status = 0;
    std::string reason;                           // from the status line; empty for HTTP/2
    std::optional<std::uint64_t> content_length;  // absent or not a decimal number: none
};

// Called once with the final response's head, before its first body piece
// (or at the end for an empty body). Returning false stops the transfer.
using head_handler = std::function<bool(const http_head&)>;

// Called for each piece of the body as it arrives. Returning false stops the
// transfer (the rest of the body is not read).
using piece_handler = std::function<bool(std::span<const std::uint8_t>)>;

// Sends GET `url` and streams the answer to the handlers. Redirects are
// followed (http and https only; from https only to https). A stop requested
// by `on_head` or `on_piece` is not an error. Fails with "request to <url> failed: " and the
// transport's description (connection, TLS, time-out, a refused redirect).
std::expected<http_head, std::string> http_get(const std::string& url, const http_options& options,
                                               const head_handler& on_head,
                                               const piece_handler& on_piece);

// "404 Not Found": the code and its registered reason phrase, else the
// phrase the server sent, else "Unknown Status".
std::string status_text(const http_head& head);

// True when `headers` has a header named `name`, compared without case.
bool has_header(const header_list& headers, std::string_view name);

}  // namespace brenwick::updater
