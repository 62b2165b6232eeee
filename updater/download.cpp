#include "updater/download.h"

#include <algorithm>
#include <chrono>

#include "common/url.h"
#include "updater/http_client_backend.h"
#include "updater/minisign.h"

namespace brenwick::updater {
namespace {

// A hostile Content-Length must not make us reserve gigabytes up front;
// past this the vector simply grows as pieces arrive.
constexpr std::uint64_t k_max_reserve = std::uint64_t{512} << 20;

bool is_success(long status) {
    return status >= 200 && status <= 299;
}

// The last segment of an address's path, percent-decoded ("%20" is a
// space); empty when the address does not parse (a manifest's addresses
// were checked before).
std::string file_name_of(std::string_view address) {
    const auto parsed = parse_url(address);
    if (!parsed) {
        return {};
    }
    const std::string_view path = parsed->path;
    return percent_decode(path.substr(path.rfind('/') + 1));
}

// Watches a download's pace as its pieces arrive: the average over each
// whole rate window, and the whole download's time bound. Pieces come at
// least once per idle limit (else the transport fails first), so a broken
// pace is seen at most that late.
class pace_watch {
public:
    explicit pace_watch(const download_pace& pace) : m_pace(pace) {}

    // Starts the clock as the head arrives, for a download of `size` bytes.
    void start(std::uint64_t size) {
        m_started = m_window_started = clock::now();
        m_size = size;
        m_bound = download_time_bound(size, m_pace);
    }

    // Counts `bytes` that just arrived; the failure text once the pace is broken.
    std::optional<std::string> count(std::size_t bytes) {
        const auto now = clock::now();
        if (now - m_started > m_bound) {
            return download_too_long_text(m_bound, m_size);
        }
        m_window_bytes += bytes;
        const auto window =
            std::chrono::duration_cast<std::chrono::milliseconds>(now - m_window_started);
        if (m_pace.rate_window.count() <= 0 || window < m_pace.rate_window) {
            return std::nullopt;
        }
        const long double wanted = static_cast<long double>(m_pace.min_bytes_per_second) *
                                   static_cast<long double>(window.count()) / 1000.0L;
        if (static_cast<long double>(m_window_bytes) < wanted) {
            return download_too_slow_text(m_window_bytes, window, m_pace);
        }
        m_window_started = now;
        m_window_bytes = 0;
        return std::nullopt;
    }

private:
    using clock = std::chrono::steady_clock;
    const download_pace& m_pace;
    clock::time_point m_started, m_window_started;
    std::uint64_t m_size = 0;
    std::uint64_t m_window_bytes = 0;
    std::chrono::milliseconds m_bound{0};
};

// Receives the installer's answer: the body within the size limit and at
// the pace asked, with its progress events.
class body_receiver {
public:
    body_receiver(std::uint64_t max_bytes, const download_pace& pace,
                  const download_event_sink& sink)
        : m_max_bytes(max_bytes), m_watch(pace), m_sink(sink) {}

    // Takes the head; false (stop) for an error answer, whose body is
    // neither read nor reported, and for a Content-Length past the limit.
    bool on_head(const http_head& head) {
        m_content_length = head.content_length;
        if (is_success(head.status) && m_content_length) {
            if (*m_content_length > m_max_bytes) {
                m_refusal = download_too_large_text(m_max_bytes);
                return false;
            }
            m_body.reserve(static_cast<std::size_t>(std::min(*m_content_length, k_max_reserve)));
        }
        m_watch.start(m_content_length.value_or(m_max_bytes));
        return is_success(head.status);
    }

    // Takes a piece; false (stop) once the body passes the limit or the
    // pace is broken.
    bool on_piece(std::span<const std::uint8_t> piece) {
        // A missing or false Content-Length: the body itself is counted.
        if (piece.size() > m_max_bytes - m_body.size()) {
            m_refusal = download_too_large_text(m_max_bytes);
            return false;
        }
        if (!m_started) {
            m_started = true;
            emit({download_event::kind::started, m_content_length, 0});
        }
        emit({download_event::kind::progress, std::nullopt, piece.size()});
        m_body.insert(m_body.end(), piece.begin(), piece.end());
        m_refusal = m_watch.count(piece.size());
        return !m_refusal;
    }

    // Why the transfer was stopped, if the receiver stopped it.
    const std::optional<std::string>& refusal() const { return m_refusal; }

    // Reports the end and hands over the body.
    std::vector<std::uint8_t> finish() {
        emit({download_event::kind::finished, std::nullopt, 0});
        return std::move(m_body);
    }

private:
    void emit(const download_event& event) const {
        if (m_sink) {
            m_sink(event);
        }
    }

    std::uint64_t m_max_bytes;
    pace_watch m_watch;
    const download_event_sink& m_sink;
    std::vector<std::uint8_t> m_body;
    std::optional<std::uint64_t> m_content_length;
    bool m_started = false;
    std::optional<std::string> m_refusal;
};

}  // namespace

nlohmann::json to_json(const download_event& event) {
    switch (event.what) {
        case download_event::kind::started:
            return {{"event", "Started"},
                    {"data",
                     {{"contentLength", event.content_length ? nlohmann::json(*event.content_length)
                                                             : nlohmann::json(nullptr)}}}};
        case download_event::kind::progress:
            return {{"event", "Progress"}, {"data", {{"chunkLength", event.chunk_length}}}};
        case download_event::kind::finished:
            break;
    }
    return {{"event", "Finished"}};
}

std::string download_too_large_text(std::uint64_t max_bytes) {
    return "the update download is larger than the limit of " + std::to_string(max_bytes) +
           " bytes";
}

std::string download_too_slow_text(std::uint64_t bytes, std::chrono::milliseconds window,
                                   const download_pace& pace) {
    return "the update download is too slow: " + std::to_string(bytes) + " bytes in " +
           seconds_text(window) + " s, less than " + std::to_string(pace.min_bytes_per_second) +
           " bytes a second";
}

std::string download_too_long_text(std::chrono::milliseconds bound, std::uint64_t size) {
    return "the update download took longer than " + seconds_text(bound) + " s, the bound for " +
           std::to_string(size) + " bytes";
}

std::chrono::milliseconds download_time_bound(std::uint64_t size, const download_pace& pace) {
    if (pace.bound_bytes_per_second == 0) {
        return pace.time_floor;
    }
    // In long double, so that no size can overflow the product; capped far
    // beyond any real download (about 30 years).
    const long double ms = static_cast<long double>(size) * 1000.0L /
                           static_cast<long double>(pace.bound_bytes_per_second);
    return pace.time_floor +
           std::chrono::milliseconds(static_cast<std::int64_t>(std::min(ms, 1e12L)));
}

std::expected<std::vector<std::uint8_t>, std::string> download_installer(
    const update_record& record, const download_event_sink& sink, std::uint64_t max_bytes,
    const download_pace& pace) {
    http_options http = record.http;
    if (!has_header(http.headers, "Accept")) {
        http.headers.emplace_back("Accept", "application/octet-stream");
    }
    body_receiver receiver(max_bytes, pace, sink);
    auto head = http_get(
        record.download_url, http, [&](const http_head& h) { return receiver.on_head(h); },
        [&](std::span<const std::uint8_t> piece) { return receiver.on_piece(piece); });
    if (!head) {
        return std::unexpected(head.error());
    }
    if (receiver.refusal()) {
        return std::unexpected(*receiver.refusal());
    }
    if (!is_success(head->status)) {
        return std::unexpected("Download request failed with status: " + status_text(*head));
    }
    return receiver.finish();
}

std::expected<std::vector<std::uint8_t>, std::string> download_and_verify(
    const update_record& record, std::string_view pubkey, const download_event_sink& on_event,
    std::uint64_t max_bytes, const download_pace& pace) {
    auto bytes = download_installer(record, on_event, max_bytes, pace);
    if (!bytes) {
        return std::unexpected(bytes.error());
    }
    const auto comment = verify_minisign(*bytes, pubkey, record.signature);
    if (!comment) {
        return std::unexpected(comment.error());
    }
    // The version as the manifest wrote it (the release command signs that
    // text), not its canonical form.
    const auto written = record.raw_manifest.find("version");
    const std::string_view version = record.raw_manifest.is_object() &&
                                             written != record.raw_manifest.end() &&
                                             written->is_string()
                                         ? std::string_view(written->get_ref<const std::string&>())
                                         : std::string_view(record.version);
    if (auto named = check_release_comment(*comment, version, record.download_url); !named) {
        return std::unexpected(named.error());
    }
    return bytes;
}

std::string release_comment(std::string_view version, std::string_view download_url) {
    return "brenwick " + std::string(version) + " " + file_name_of(download_url);
}

std::expected<void, std::string> check_release_comment(std::string_view trusted_comment,
                                                       std::string_view version,
                                                       std::string_view download_url) {
    const std::string expected = release_comment(version, download_url);
    if (trusted_comment == expected) {
        return {};
    }
    return std::unexpected("the update's signature is not for this release: it names \"" +
                           std::string(trusted_comment) + "\", the release is \"" + expected +
                           "\"");
}

}  // namespace brenwick::updater
