// The HTTP client on libcurl (Linux). One easy handle per request; the
// header callback keeps only the last response's status line and
// Content-Length, since redirects and informational answers come first.
// The server's certificate and host name are always verified; an extra
// certificate authority is appended to the system's bundle. Each request's
// proxy is the one the desktop chooses for its address (desktop_proxy.h),
// with the sign-in curl_proxy.h sets.
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>

#include "common/text.h"
#include "updater/config.h"
#include "updater/curl/curl_proxy.h"
#include "updater/curl/desktop_proxy.h"
#include "updater/curl/proxy_choice.h"
#include "updater/http_client_backend.h"
#include "updater/proxy_address.h"

namespace brenwick::updater {
namespace {

struct curl_easy_deleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct curl_slist_deleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using curl_easy_ptr = std::unique_ptr<CURL, curl_easy_deleter>;
using curl_slist_ptr = std::unique_ptr<curl_slist, curl_slist_deleter>;

void global_init_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
        s.remove_suffix(1);
    }
    return s;
}

// "HTTP/1.1 404 Not Found" or "HTTP/2 404": the code and the phrase.
http_head parse_status_line(std::string_view line) {
    http_head head;
    const auto space = line.find(' ');
    const std::string_view rest =
        space == line.npos ? std::string_view{} : trim(line.substr(space));
    const auto gap = rest.find(' ');
    head.status = static_cast<long>(parse_decimal(rest.substr(0, gap)).value_or(0));
    if (gap != rest.npos) {
        head.reason = std::string(trim(rest.substr(gap + 1)));
    }
    return head;
}

// Where the header lines go: the head for the caller, the proxy's
// challenges for the failure text.
struct header_context {
    transfer_sink* sink;
    proxy_watch* watch;
    bool through_proxy;
};

// Every status line starts a new response (informational answers, the
// proxy's answers to CONNECT and redirects come first), so only the last
// one's fields survive.
std::size_t on_header_line(char* data, std::size_t size, std::size_t count, void* user) {
    auto* context = static_cast<header_context*>(user);
    auto* sink = context->sink;
    const std::string_view line(data, size * count);
    watch_incoming_header(*context->watch, line);
    if (line.starts_with("HTTP/")) {
        sink->head() = parse_status_line(line);
        return line.size();
    }
    const auto colon = line.find(':');
    if (colon != line.npos && equals_ignoring_ascii_case(line.substr(0, colon), "Content-Length")) {
        sink->head().content_length = parse_decimal(line.substr(colon + 1));
    }
    return line.size();
}

std::size_t on_body_piece(char* data, std::size_t size, std::size_t count, void* user) {
    auto* context = static_cast<header_context*>(user);
    const std::size_t length = size * count;
    // The body of a proxy's refusal is its own page, not the answer: the
    // request fails with the proxy's text instead.
    if (context->through_proxy && context->watch->in_refusal)
        return length;
    if (!context->sink->deliver_piece(
            std::span(reinterpret_cast<const std::uint8_t*>(data), length))) {
        return 0;  // makes libcurl end the transfer
    }
    return length;
}
std::expected<std::string, std::string> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    if (!in || !(out << in.rdbuf())) {
        return std::unexpected("could not read the certificate authority file \"" + path + "\"");
    }
    return out.str();
}

// The system's bundle plus the extra authority, as one PEM blob, so the
// extra authority widens trust without replacing it.
std::expected<std::string, std::string> combined_ca_bundle(CURL* curl, const std::string& extra) {
    std::string bundle;
    char* system_path = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_CAINFO, &system_path) == CURLE_OK && system_path) {
        if (auto system = read_file(system_path)) {
            bundle = std::move(*system) + "\n";
        }
    }
    auto added = read_file(extra);
    if (!added) {
        return std::unexpected(added.error());
    }
    return bundle + *added;
}

std::expected<void, std::string> apply_tls(CURL* curl, const http_options& options) {
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (options.extra_ca_file.empty()) {
        return {};
    }
    auto bundle = combined_ca_bundle(curl, options.extra_ca_file);
    if (!bundle) {
        return std::unexpected(bundle.error());
    }
    curl_blob blob{bundle->data(), bundle->size(), CURL_BLOB_COPY};
    curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &blob);
    return {};
}

curl_slist_ptr header_lines(const header_list& headers) {
    curl_slist* list = nullptr;
    for (const auto& [name, value] : headers) {
        // "Name;" is libcurl's way to send a header with an empty value.
        const std::string line = value.empty() ? name + ";" : name + ": " + value;
        list = curl_slist_append(list, line.c_str());
    }
    return curl_slist_ptr(list);
}

// Everything about the request except where its answer goes.
void set_request_options(CURL* c, const std::string& url, const http_options& options,
                         curl_slist* headers) {
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(c, CURLOPT_USERAGENT, user_agent().data());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect may never turn an https request into a plain one.
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR,
                     equals_ignoring_ascii_case(std::string_view(url).substr(0, 6), "https:")
                         ? "https"
                         : "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    if (options.timeout) {
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout->count()));
    }
    // Without progress the transfer ends even without a time limit: the
    // connection (with its TLS handshake) within the idle limit, and after
    // it less than a byte a second for that long ends it too.
    const long idle_ms = std::max<long>(1, static_cast<long>(options.idle_limit.count()));
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, idle_ms);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, std::max<long>(1, (idle_ms + 999) / 1000));
}

std::optional<std::chrono::milliseconds> step_time(CURL* c, CURLINFO info) {
    curl_off_t microseconds = 0;
    if (curl_easy_getinfo(c, info, &microseconds) != CURLE_OK || microseconds <= 0)
        return std::nullopt;
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::microseconds(microseconds));
}

// The value of "Key:value" in one certificate's list, or empty.
std::string certificate_field(const curl_slist* fields, std::string_view key) {
    for (; fields; fields = fields->next) {
        const std::string_view field(fields->data);
        if (field.size() > key.size() && field.starts_with(key) && field[key.size()] == ':')
            return std::string(field.substr(key.size() + 1));
    }
    return {};
}

// When libcurl said that the TCP connection was made. Its own connect time
// counts only a connection that is whole, TLS handshake included, so a
// server that accepts and then never shakes hands would look unreachable;
// libcurl's informational "Connected to <host> (<address>) port <n>" line
// tells the moment the socket connected.
// The request headers sent tell which proxy sign-in was answered.
struct connect_watch {
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    std::optional<std::chrono::milliseconds> connected;
    proxy_watch* proxy = nullptr;
};

int on_debug_text(CURL*, curl_infotype type, char* data, std::size_t size, void* user) {
    auto* watch = static_cast<connect_watch*>(user);
    if (type == CURLINFO_HEADER_OUT)
        watch_outgoing_headers(*watch->proxy, std::string_view(data, size));
    if (type == CURLINFO_TEXT && !watch->connected &&
        std::string_view(data, size).starts_with("Connected to ")) {
        watch->connected = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - watch->started);
    }
    return 0;
}

// What the transfer went through. libcurl reads the certificate chain
// before it checks it, so an untrusted server still shows its issuer.
void fill_report(CURL* c, const connect_watch& watch, connection_report& report) {
    report.resolved = step_time(c, CURLINFO_NAMELOOKUP_TIME_T);
    report.connected = step_time(c, CURLINFO_CONNECT_TIME_T);
    if (!report.connected)
        report.connected = watch.connected;
    report.secured = step_time(c, CURLINFO_APPCONNECT_TIME_T);
    report.answered = step_time(c, CURLINFO_STARTTRANSFER_TIME_T);
    char* address = nullptr;
    if (curl_easy_getinfo(c, CURLINFO_PRIMARY_IP, &address) == CURLE_OK && address)
        report.address = address;
    curl_certinfo* chain = nullptr;
    if (curl_easy_getinfo(c, CURLINFO_CERTINFO, &chain) == CURLE_OK && chain &&
        chain->num_of_certs > 0) {
        report.certificate_issuer = certificate_field(chain->certinfo[0], "Issuer");
        report.certificate_expiry = certificate_field(chain->certinfo[0], "Expire date");
    }
}

// GLib's PAC runner answers a direct connection both for a script that
// chose DIRECT and for one it could not fetch, so a direct answer of a
// script is checked by fetching the script: one that cannot be fetched
// leaves a note (a script that fails to run still cannot be told apart).
void note_unusable_script(proxy_decision& decision, std::chrono::milliseconds idle_limit) {
    if (decision.source != "script" || !decision.address.empty() || !decision.note.empty() ||
        decision.script_url.empty())
        return;
    http_options fetch;
    fetch.proxy = std::string();  // the script's own address, reached directly
    fetch.idle_limit = std::min(idle_limit, std::chrono::milliseconds(10000));
    fetch.timeout = fetch.idle_limit;
    auto got = http_get(
        decision.script_url, fetch, [](const http_head&) { return false; },
        [](std::span<const std::uint8_t>) { return false; });
    if (!got)
        decision.note = "the automatic proxy configuration script could not be fetched (" +
                        got.error() + "): connecting directly";
    else if (got->status >= 400)
        decision.note = "the automatic proxy configuration script " + decision.script_url +
                        " gave " + status_text(*got) + ": connecting directly";
}

}  // namespace

namespace {

// Where the answer's pieces go, and the report's steps when one is asked.
void attach_handlers(CURL* c, header_context& context, connect_watch& watch, char* error_buffer,
                     connection_report* report) {
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_buffer);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header_line);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &context);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body_piece);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &context);
    watch.proxy = context.watch;
    if (report) {
        curl_easy_setopt(c, CURLOPT_CERTINFO, 1L);
        curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, on_debug_text);
        curl_easy_setopt(c, CURLOPT_DEBUGDATA, &watch);
        curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
        report->attempted = true;
    }
}

// The proxy chosen, known before the transfer (also when its settings
// turn out unusable); the sign-in is added once it ran.
void record_proxy_choice(connection_report* report, const proxy_decision& proxy) {
    if (!report)
        return;
    report->proxy.proxy = shown_proxy(proxy.address);
    report->proxy.source = proxy.source;
    report->proxy.note = proxy.note;
}

}  // namespace

std::expected<http_head, std::string> http_get(const std::string& url, const http_options& options,
                                               const head_handler& on_head,
                                               const piece_handler& on_piece) {
    global_init_once();
    curl_easy_ptr curl(curl_easy_init());
    if (!curl) {
        return std::unexpected(std::string("could not create an HTTP client"));
    }
    CURL* c = curl.get();
    transfer_sink sink(on_head, on_piece);
    char error_buffer[CURL_ERROR_SIZE] = {};
    curl_slist_ptr headers = header_lines(options.headers);
    proxy_decision proxy = decide_proxy(url, options.proxy, options.idle_limit);
    note_unusable_script(proxy, options.idle_limit);
    record_proxy_choice(options.report, proxy);
    proxy_watch refusals;
    header_context context{&sink, &refusals, !proxy.address.empty()};
    connect_watch watch;

    set_request_options(c, url, options, headers.get());
    apply_proxy(c, proxy);
    attach_handlers(c, context, watch, error_buffer, options.report);
    if (auto tls = apply_tls(c, options); !tls) {
        return std::unexpected(tls.error());
    }
    const auto started = std::chrono::steady_clock::now();
    const CURLcode code = curl_easy_perform(c);
    if (options.report) {
        fill_report(c, watch, *options.report);
        options.report->proxy = proxy_report_of(c, refusals, proxy);
    }
    if (sink.stopped()) {
        return sink.head();
    }
    if (sink.head().status == 0) {
        long status = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        sink.head().status = status;
    }
    if (auto refusal = proxy_refusal(c, refusals, proxy, sink.head().status))
        return std::unexpected(request_failure(url, *refusal));
    if (code != CURLE_OK) {
        const std::string_view text = error_buffer[0] ? error_buffer : curl_easy_strerror(code);
        // A time-out before the whole transfer's limit is the idle limit's.
        const bool idle = code == CURLE_OPERATION_TIMEDOUT &&
                          (!options.timeout || options.timeout->count() <= 0 ||
                           std::chrono::steady_clock::now() - started < *options.timeout);
        return std::unexpected(
            request_failure(url, idle ? idle_failure(options.idle_limit, text) : text));
    }
    sink.deliver_head();
    return sink.head();
}

std::string describe_system_proxy() {
    // The variables libcurl reads for an https address, in its order.
    std::string out;
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
        if (const char* value = std::getenv(name); value && *value) {
            out = std::string(name) + "=" + mask_proxy_credentials(value);
            break;
        }
    }
    if (out.empty())
        out = "none (direct)";
    for (const char* name : {"no_proxy", "NO_PROXY"}) {
        if (const char* value = std::getenv(name); value && *value) {
            out += std::string("; ") + name + "=" + value;
            break;
        }
    }
    // In a GNOME session its settings come first; the variables count
    // only where they leave the choice open (mode "none").
    if (auto desktop = describe_desktop_proxy(); !desktop.empty())
        out = desktop + "; environment: " + out;
    return out;
}

}  // namespace brenwick::updater
