// The HTTP client on WinHTTP (Windows), used synchronously: the updater's
// callers already run on threads of their own. WinHTTP brings what Windows
// users expect: the proxy the user's Internet settings give for each
// address, as the page's browser resolves it (proxy_choice.cpp), with the
// proxy's sign-in answered by the user's identity, and the system's
// certificate store and policies for the server's certificate, which is
// always verified.
//
// One session per request, so a proxy named in the options never reaches
// another request. WinHTTP cannot add a certificate authority to one
// session's trust, so `extra_ca_file` is ignored here: test and demo builds
// trust their authority through the user's Root store instead
// (tools/https_fixture/trust_root.cpp).
//
// A time limit covers the whole transfer: each phase's WinHTTP time-out is
// what is left of it, and the body is read against the same deadline.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// winhttp.h must follow windows.h.
#include <winhttp.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <vector>

#include "common/handle.h"
#include "common/os_error.h"
#include "platform/win32/wide_text.h"
#include "updater/config.h"
#include "updater/http_client_backend.h"
#include "updater/proxy_address.h"
#include "updater/winhttp/deadline.h"
#include "updater/winhttp/proxy_choice.h"
#include "updater/winhttp/proxy_rules.h"
#include "updater/winhttp/request_report.h"
#include "updater/winhttp/response_head.h"

namespace brenwick::updater {
namespace {

using platform::utf8_from_wide;
using platform::wide_from_utf8;
using winhttp::deadline;
using winhttp::declined_redirect;
using winhttp::read_head;
using winhttp::wait_ms;

void close_internet(HINTERNET value) {
    ::WinHttpCloseHandle(value);
}
using internet_handle = handle<void, close_internet>;

constexpr std::size_t k_read_size = 64 * 1024;
constexpr DWORD k_max_redirects = 10;  // as many as the Linux client follows

// The proxy a request takes: the system's, none, or the one named.
struct proxy_choice {
    bool system = true;
    std::optional<std::string> server;  // "host:port"
};

std::expected<proxy_choice, std::string> choose_proxy(const http_options& options) {
    if (!options.proxy) {
        return proxy_choice{};
    }
    auto server = http_proxy_server(*options.proxy);
    if (!server) {
        return std::unexpected(server.error());
    }
    return proxy_choice{false, std::move(*server)};
}

std::expected<internet_handle, DWORD> open_session(const proxy_choice& proxy) {
    const std::wstring agent = wide_from_utf8(user_agent());
    if (!proxy.system) {
        const std::wstring name = proxy.server ? wide_from_utf8(*proxy.server) : std::wstring();
        internet_handle session(::WinHttpOpen(
            agent.c_str(),
            proxy.server ? WINHTTP_ACCESS_TYPE_NAMED_PROXY : WINHTTP_ACCESS_TYPE_NO_PROXY,
            proxy.server ? name.c_str() : WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
        return session ? std::expected<internet_handle, DWORD>(std::move(session))
                       : std::unexpected(::GetLastError());
    }
    internet_handle session(::WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                                          WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    // Systems before Windows 8.1 know only the older WinHTTP-wide setting.
    if (!session && ::GetLastError() == ERROR_INVALID_PARAMETER) {
        session.reset(::WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                    WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    }
    if (!session) {
        return std::unexpected(::GetLastError());
    }
    return session;
}

// Where a request goes, from WinHttpCrackUrl.
struct target {
    std::wstring host;
    INTERNET_PORT port = 0;
    std::wstring path;  // path and query; a fragment is never sent
    bool secure = false;
};

std::expected<target, DWORD> crack_url(const std::wstring& url) {
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!::WinHttpCrackUrl(url.c_str(), 0, 0, &parts)) {
        return std::unexpected(::GetLastError());
    }
    if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) {
        return std::unexpected(static_cast<DWORD>(ERROR_WINHTTP_UNRECOGNIZED_SCHEME));
    }
    target out{{parts.lpszHostName, parts.dwHostNameLength},
               parts.nPort,
               {},
               parts.nScheme == INTERNET_SCHEME_HTTPS};
    // The extra information (query and fragment) follows the path directly.
    const std::wstring_view rest =
        parts.lpszUrlPath ? std::wstring_view(parts.lpszUrlPath) : std::wstring_view();
    out.path = std::wstring(rest.substr(0, rest.find(L'#')));
    return out;
}

// A request that is open; the handles close in reverse order.
struct open_request {
    internet_handle session;
    internet_handle connection;
    internet_handle request;
};

bool set_option(HINTERNET handle, DWORD option, DWORD value) {
    return ::WinHttpSetOption(handle, option, &value, sizeof value) != FALSE;
}

// The caller's headers replace any WinHTTP would send by the same names
// (the user agent above all), as libcurl's do; a name given twice is sent
// twice.
std::expected<void, DWORD> add_headers(HINTERNET request, const header_list& headers) {
    for (auto it = headers.begin(); it != headers.end(); ++it) {
        const auto& [name, value] = *it;
        if (!has_header(header_list(headers.begin(), it), name)) {
            const std::wstring removal = wide_from_utf8(name + ":");
            ::WinHttpAddRequestHeaders(request, removal.c_str(), static_cast<DWORD>(-1),
                                       WINHTTP_ADDREQ_FLAG_REPLACE);
        }
        const std::wstring line = wide_from_utf8(name + ": " + value);
        if (!::WinHttpAddRequestHeaders(request, line.c_str(), static_cast<DWORD>(-1),
                                        WINHTTP_ADDREQ_FLAG_ADD)) {
            return std::unexpected(::GetLastError());
        }
    }
    return {};
}

// Redirects from https only to https, no cookies kept between them, and the
// path sent exactly as given (the address is already in its serialized,
// percent-encoded form).
std::expected<void, DWORD> configure(HINTERNET request, const http_options& options) {
    if (!set_option(request, WINHTTP_OPTION_REDIRECT_POLICY,
                    WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP) ||
        !set_option(request, WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, k_max_redirects) ||
        !set_option(request, WINHTTP_OPTION_DISABLE_FEATURE, WINHTTP_DISABLE_COOKIES)) {
        return std::unexpected(::GetLastError());
    }
    return add_headers(request, options.headers);
}

// Where the request goes through: the proxy named in the options, or the
// one the user's settings give for its address, which the report names.
// The request's own session is opened with it (each request has one):
// Wine ignores WINHTTP_OPTION_PROXY, on sessions and requests alike, and
// the proxy a session is opened with is the one WinHTTP takes everywhere.
// What the settings cannot say is left to the session's automatic mode. The
// script is fetched directly, through a session of its own.
proxy_choice choose_route(const std::string& url, const target& where, const proxy_choice& proxy,
                          int wait, proxy_report& report) {
    if (!proxy.system) {
        report.proxy = proxy.server.value_or("");
        report.source = "option";
        return proxy;
    }
    const std::wstring agent = wide_from_utf8(user_agent());
    const internet_handle resolver(::WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_NO_PROXY,
                                                 WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS,
                                                 0));
    report.source = "none";
    if (!resolver)
        return proxy;
    // The session's time-outs also bound the script's download.
    ::WinHttpSetTimeouts(resolver.get(), wait, wait, wait, wait);
    const auto decision = winhttp::resolve_system_proxy(resolver.get(), wide_from_utf8(url),
                                                        where.host, where.port, where.secure);
    report.proxy = mask_proxy_credentials(decision.name);
    report.source = decision.source;
    report.note = decision.note;
    if (!decision.proxy)
        return proxy;
    if (decision.proxy->empty())
        return proxy_choice{false, std::nullopt};
    return proxy_choice{false, utf8_from_wide(*decision.proxy)};
}

std::expected<open_request, DWORD> open(const std::string& url, const http_options& options,
                                        const proxy_choice& proxy, int wait, proxy_report& report) {
    auto where = crack_url(wide_from_utf8(url));
    if (!where) {
        return std::unexpected(where.error());
    }
    auto session = open_session(choose_route(url, *where, proxy, wait, report));
    if (!session) {
        return std::unexpected(session.error());
    }
    open_request out{std::move(*session), {}, {}};
    out.connection.reset(::WinHttpConnect(out.session.get(), where->host.c_str(), where->port, 0));
    if (!out.connection) {
        return std::unexpected(::GetLastError());
    }
    out.request.reset(
        ::WinHttpOpenRequest(out.connection.get(), L"GET", where->path.c_str(), nullptr,
                             WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                             WINHTTP_FLAG_ESCAPE_DISABLE | WINHTTP_FLAG_ESCAPE_DISABLE_QUERY |
                                 (where->secure ? WINHTTP_FLAG_SECURE : 0)));
    if (!out.request) {
        return std::unexpected(::GetLastError());
    }
    if (auto configured = configure(out.request.get(), options); !configured) {
        return std::unexpected(configured.error());
    }
    return out;
}

// Each phase (name resolution, connection, sending, receiving) waits at
// most wait_ms. The wait for the response's head has a time-out of its own
// (90 s by default), which WinHttpSetTimeouts leaves alone.
bool limit_phases(HINTERNET request, const deadline& end, std::chrono::milliseconds idle_limit) {
    const int wait = wait_ms(end, idle_limit);
    return ::WinHttpSetTimeouts(request, wait, wait, wait, wait) &&
           set_option(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, static_cast<DWORD>(wait));
}

std::expected<void, DWORD> send(HINTERNET request, const deadline& end,
                                std::chrono::milliseconds idle_limit) {
    if (!limit_phases(request, end, idle_limit) ||
        !::WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0,
                              0, 0) ||
        !limit_phases(request, end, idle_limit) || !::WinHttpReceiveResponse(request, nullptr)) {
        return std::unexpected(::GetLastError());
    }
    if (end.passed()) {
        return std::unexpected(static_cast<DWORD>(ERROR_WINHTTP_TIMEOUT));
    }
    return {};
}

// A send that failed: WinHTTP's error, or the proxy's refusal of the
// sign-in as its text.
struct send_failure {
    DWORD code = 0;
    std::string refused;
};

constexpr long k_proxy_sign_in = 407;

// Sends the request and answers its proxy's sign-in once (a proxy that
// still refuses fails the request at once, never asked again). In WinHTTP's
// automatic mode, a system script that cannot be fetched or run fails the
// request itself; it then goes direct, as it does when the script is
// resolved per request.
std::expected<void, send_failure> send_past_proxy(HINTERNET request, const deadline& end,
                                                  std::chrono::milliseconds idle_limit,
                                                  proxy_report& report) {
    auto sent = send(request, end, idle_limit);
    if (!sent && report.source == "none" &&
        winhttp::on_script_failure(sent.error()) ==
            winhttp::script_failure_action::go_without_script &&
        winhttp::apply_proxy(request, {std::wstring(), {}, "none"})) {
        sent = send(request, end, idle_limit);
    }
    if (sent && read_head(request).status == k_proxy_sign_in) {
        const auto challenge = winhttp::answer_proxy_challenge(request);
        report.auth_scheme = challenge.scheme;
        if (challenge.answered)
            sent = send(request, end, idle_limit);
        if (sent && (!challenge.answered || read_head(request).status == k_proxy_sign_in)) {
            // A scheme asked for that nothing may answer stays "not answered".
            if (challenge.answered)
                report.auth_result = "refused";
            const std::string proxy = report.proxy.empty() ? "system proxy" : report.proxy;
            return std::unexpected(send_failure{0, proxy_auth_failure(proxy, challenge.offered)});
        }
        if (sent)
            report.auth_result = "passed";
    }
    if (!sent)
        return std::unexpected(send_failure{sent.error(), {}});
    return {};
}

// Streams the body to `sink` until its end, a stop or the deadline. Each
// read takes only what has arrived (a synchronous read of more may wait for
// the buffer to fill), so pieces reach the caller as they come and the
// deadline is checked between them.
std::expected<void, DWORD> read_body(HINTERNET request, const deadline& end,
                                     std::chrono::milliseconds idle_limit, transfer_sink& sink) {
    std::vector<std::uint8_t> buffer(k_read_size);
    for (;;) {
        DWORD available = 0;
        DWORD read = 0;
        if (!set_option(request, WINHTTP_OPTION_RECEIVE_TIMEOUT,
                        static_cast<DWORD>(wait_ms(end, idle_limit))) ||
            !::WinHttpQueryDataAvailable(request, &available) ||
            (available > 0 &&
             !::WinHttpReadData(request, buffer.data(),
                                std::min(available, static_cast<DWORD>(buffer.size())), &read))) {
            return std::unexpected(::GetLastError());
        }
        if (end.passed()) {
            return std::unexpected(static_cast<DWORD>(ERROR_WINHTTP_TIMEOUT));
        }
        if (read == 0 || !sink.deliver_piece(std::span(buffer.data(), read))) {
            return {};
        }
    }
}

// The text of a failure WinHTTP reported with `code`. Past the deadline,
// a failure is the time limit's, whichever layer saw it first (Wine, for
// one, reports the socket's own time-out). WinHTTP's codes have their texts
// in winhttp.dll, which os_error_text reads once the process has loaded it,
// as this file's has. Before it, a time-out is the idle limit's.
std::string transport_failure(const std::string& url, DWORD code, const deadline& end,
                              std::chrono::milliseconds idle_limit) {
    if (end.passed())
        return request_failure(url, os_error_text(static_cast<int>(ERROR_WINHTTP_TIMEOUT)));
    // Wine reports the socket's time-out (WSAETIMEDOUT) where Windows
    // reports WinHTTP's own.
    const bool idle = code == ERROR_WINHTTP_TIMEOUT || code == WSAETIMEDOUT;
    const std::string text = os_error_text(static_cast<int>(code));
    return request_failure(url, idle ? idle_failure(idle_limit, text) : text);
}

}  // namespace

std::expected<http_head, std::string> http_get(const std::string& url, const http_options& options,
                                               const head_handler& on_head,
                                               const piece_handler& on_piece) {
    const auto proxy = choose_proxy(options);
    if (!proxy) {
        return std::unexpected(request_failure(url, proxy.error()));
    }
    const deadline end(options.timeout);
    const auto failure = [&](DWORD code) {
        return std::unexpected(transport_failure(url, code, end, options.idle_limit));
    };
    // The proxy's part of the report is kept also when none is asked for:
    // the sign-in's failure text names the proxy.
    connection_report unrecorded;
    connection_report& report = options.report ? *options.report : unrecorded;
    auto request = open(url, options, *proxy, wait_ms(end, options.idle_limit), report.proxy);
    if (!request) {
        return failure(request.error());
    }
    HINTERNET r = request->request.get();
    winhttp::report_recorder recorder{&report};
    if (options.report) {
        if (!winhttp::watch_steps(r, recorder))
            return failure(::GetLastError());
        options.report->attempted = true;
    }
    auto sent = send_past_proxy(r, end, options.idle_limit, report.proxy);
    if (options.report)
        winhttp::record_certificate(r, *options.report);
    if (!sent) {
        if (!sent.error().refused.empty())
            return std::unexpected(request_failure(url, sent.error().refused));
        return failure(sent.error().code);
    }
    transfer_sink sink(on_head, on_piece);
    sink.head() = read_head(r);
    if (auto declined = declined_redirect(r, sink.head().status)) {
        return std::unexpected(request_failure(url, *declined));
    }
    // Delivered before the body is read, so a stop leaves the body unread.
    sink.deliver_head();
    if (sink.stopped()) {
        return sink.head();
    }
    if (auto body = read_body(r, end, options.idle_limit, sink); !body) {
        return failure(body.error());
    }
    return sink.head();
}

}  // namespace brenwick::updater
