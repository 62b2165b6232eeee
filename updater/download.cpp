#include "updater/download.h"

#include <algorithm>

#include "common/url.h"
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

std::expected<std::vector<std::uint8_t>, std::string> download_installer(
    const update_record& record, const download_event_sink& sink, std::uint64_t max_bytes) {
    const auto on_event = [&](const download_event& event) {
        if (sink) {
            sink(event);
        }
    };
    http_options http = record.http;
    if (!has_header(http.headers, "Accept")) {
        http.headers.emplace_back("Accept", "application/octet-stream");
    }
    std::vector<std::uint8_t> body;
    std::optional<std::uint64_t> content_length;
    bool started = false;
    bool too_large = false;
    const auto on_head = [&](const http_head& head) {
        content_length = head.content_length;
        if (is_success(head.status) && content_length) {
            if (*content_length > max_bytes) {
                too_large = true;
                return false;
            }
            body.reserve(static_cast<std::size_t>(std::min(*content_length, k_max_reserve)));
        }
        // An error answer's body is neither read nor reported.
        return is_success(head.status);
    };
    const auto on_piece = [&](std::span<const std::uint8_t> piece) {
        // A missing or false Content-Length: the body itself is counted.
        if (piece.size() > max_bytes - body.size()) {
            too_large = true;
            return false;
        }
        if (!started) {
            started = true;
            on_event({download_event::kind::started, content_length, 0});
        }
        on_event({download_event::kind::progress, std::nullopt, piece.size()});
        body.insert(body.end(), piece.begin(), piece.end());
        return true;
    };
    auto head = http_get(record.download_url, http, on_head, on_piece);
    if (!head) {
        return std::unexpected(head.error());
    }
    if (too_large) {
        return std::unexpected(download_too_large_text(max_bytes));
    }
    if (!is_success(head->status)) {
        return std::unexpected("Download request failed with status: " + status_text(*head));
    }
    on_event({download_event::kind::finished, std::nullopt, 0});
    return body;
}

std::expected<std::vector<std::uint8_t>, std::string> download_and_verify(
    const update_record& record, std::string_view pubkey, const download_event_sink& on_event,
    std::uint64_t max_bytes) {
    auto bytes = download_installer(record, on_event, max_bytes);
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
