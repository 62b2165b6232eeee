#include "updater/download.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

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

// A downloaded body and, when it was hashed as it arrived, its digest.
struct received_body {
    std::vector<std::uint8_t> bytes;
    std::optional<minisign_digest> digest;
};

// Hashes a body for its pre-hashed signature while the body still grows,
// on a thread of its own, so the check after the last piece has almost
// nothing left to hash. The thread reads the body's bytes in place: pieces
// appended within the vector's capacity leave the bytes before them where
// they are, and an append that moves them waits until the thread is not
// reading.
class growing_body_hash {
public:
    explicit growing_body_hash(const std::vector<std::uint8_t>& body)
        : m_body(body), m_thread([this] { hash_as_it_grows(); }) {}

    ~growing_body_hash() { stop(true); }

    growing_body_hash(const growing_body_hash&) = delete;
    growing_body_hash& operator=(const growing_body_hash&) = delete;

    // Appends `piece` to the body (the one given at construction).
    void append(std::vector<std::uint8_t>& body, std::span<const std::uint8_t> piece) {
        if (body.capacity() - body.size() < piece.size()) {
            std::unique_lock lock(m_lock);
            m_changed.wait(lock, [this] { return !m_reading; });
            body.insert(body.end(), piece.begin(), piece.end());
            m_available = body.size();
        } else {
            body.insert(body.end(), piece.begin(), piece.end());
            std::lock_guard lock(m_lock);
            m_available = body.size();
        }
        m_changed.notify_all();
    }

    // The digest of the whole body, once the thread has hashed the rest.
    minisign_digest finish() {
        stop(false);
        return m_hash.finish();
    }

private:
    // Ends the thread: after it hashed the whole body, or at once when
    // `abandon` (the body is not wanted).
    void stop(bool abandon) {
        if (!m_thread.joinable()) {
            return;
        }
        {
            std::lock_guard lock(m_lock);
            m_ended = true;
            m_abandoned = abandon;
        }
        m_changed.notify_all();
        m_thread.join();
    }

    void hash_as_it_grows() {
        // Slices keep each wait of an append that moves the body short.
        constexpr std::size_t k_slice = std::size_t{1} << 20;
        std::unique_lock lock(m_lock);
        for (;;) {
            m_changed.wait(lock,
                           [this] { return m_abandoned || m_ended || m_hashed < m_available; });
            if (m_abandoned || (m_ended && m_hashed == m_available)) {
                return;
            }
            const std::size_t length = std::min(m_available - m_hashed, k_slice);
            const std::uint8_t* start = m_body.data() + m_hashed;
            m_reading = true;
            lock.unlock();
            m_hash.update({start, length});
            lock.lock();
            m_reading = false;
            m_hashed += length;
            m_changed.notify_all();
        }
    }

    const std::vector<std::uint8_t>& m_body;
    minisign_prehash m_hash;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::size_t m_available = 0;  // bytes appended so far
    std::size_t m_hashed = 0;
    bool m_reading = false;  // the thread reads the body outside the lock
    bool m_ended = false;
    bool m_abandoned = false;
    std::thread m_thread;  // last: starts once everything above is made
};

// Receives the installer's answer: the body within the size limit and at
// the pace asked, with its progress events.
class body_receiver {
public:
    // With `hash_body`, the body is hashed for a pre-hashed signature as
    // its pieces arrive.
    body_receiver(std::uint64_t max_bytes, const download_pace& pace,
                  const download_event_sink& sink, bool hash_body)
        : m_max_bytes(max_bytes), m_watch(pace), m_sink(sink), m_hash_body(hash_body) {}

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
        if (m_hash_body && is_success(head.status)) {
            m_hash.emplace(m_body);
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
        if (m_hash) {
            m_hash->append(m_body, piece);
        } else {
            m_body.insert(m_body.end(), piece.begin(), piece.end());
        }
        m_refusal = m_watch.count(piece.size());
        return !m_refusal;
    }

    // Why the transfer was stopped, if the receiver stopped it.
    const std::optional<std::string>& refusal() const { return m_refusal; }

    // Reports the end and hands over the body, with its digest when it was
    // hashed.
    received_body finish() {
        emit({download_event::kind::finished, std::nullopt, 0});
        std::optional<minisign_digest> digest;
        if (m_hash_body) {
            // A body that never had a piece (an empty one) was not hashed yet.
            digest = m_hash ? m_hash->finish() : minisign_prehash().finish();
        }
        return {std::move(m_body), digest};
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
    bool m_hash_body;
    std::vector<std::uint8_t> m_body;
    std::optional<growing_body_hash> m_hash;  // after m_body: it reads it to the end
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

namespace {

// download_installer's work; with `hash_body`, the body's digest for a
// pre-hashed signature comes with it.
std::expected<received_body, std::string> download_body(const update_record& record,
                                                        const download_event_sink& sink,
                                                        std::uint64_t max_bytes,
                                                        const download_pace& pace, bool hash_body) {
    http_options http = record.http;
    if (!has_header(http.headers, "Accept")) {
        http.headers.emplace_back("Accept", "application/octet-stream");
    }
    body_receiver receiver(max_bytes, pace, sink, hash_body);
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

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> download_installer(
    const update_record& record, const download_event_sink& sink, std::uint64_t max_bytes,
    const download_pace& pace) {
    auto body = download_body(record, sink, max_bytes, pace, false);
    if (!body) {
        return std::unexpected(body.error());
    }
    return std::move(body->bytes);
}

std::expected<std::vector<std::uint8_t>, std::string> download_and_verify(
    const update_record& record, std::string_view pubkey, const download_event_sink& on_event,
    std::uint64_t max_bytes, const download_pace& pace) {
    // A pre-hashed signature signs the body's digest, which is computed as
    // the body arrives; a raw one signs the body, read once it is all here.
    auto body =
        download_body(record, on_event, max_bytes, pace, is_prehashed_signature(record.signature));
    if (!body) {
        return std::unexpected(body.error());
    }
    const auto comment = body->digest
                             ? verify_minisign(body->bytes, *body->digest, pubkey, record.signature)
                             : verify_minisign(body->bytes, pubkey, record.signature);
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
    return std::move(body->bytes);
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
