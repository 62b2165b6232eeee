// Downloading a checked update's installer into memory and verifying it.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "updater/check.h"

namespace brenwick::updater {

// One progress event of a download, in the order Started, Progress...,
// Finished. Started comes with the first piece; an empty body has only
// Finished.
struct download_event {
    enum class kind { started, progress, finished } what = kind::started;
    std::optional<std::uint64_t> content_length;  // started: the Content-Length, if a number
    std::size_t chunk_length = 0;                 // progress: bytes in this piece
};

using download_event_sink = std::function<void(const download_event&)>;

// The event as the page receives it: {"event": "Started", "data":
// {"contentLength": 12 | null}}, {"event": "Progress", "data":
// {"chunkLength": 4}} or {"event": "Finished"}.
nlohmann::json to_json(const download_event& event);

// Downloads `record.download_url` with the check's headers ("Accept:
// application/octet-stream" unless given), time limit and proxy, holding at
// most `max_bytes` in memory. Fails with "Download request failed with
// status: 404 Not Found" and the like, the transport's text, "the update
// download is larger than the limit of N bytes" (at once when the
// Content-Length says so, else once the body passes the limit), or the
// texts of download_too_slow_text and download_too_long_text when the body
// comes slower than `pace` allows; nothing is written anywhere. The pace is
// checked as pieces arrive, so a failure comes at most the idle limit after
// the pace was broken.
std::expected<std::vector<std::uint8_t>, std::string> download_installer(
    const update_record& record, const download_event_sink& on_event,
    std::uint64_t max_bytes = k_default_max_download_bytes, const download_pace& pace = {});

// Downloads (as `download_installer`), then verifies the bytes against
// `record.signature` with the minisign public key `pubkey`, and that the
// signature is this release's: its trusted comment must be the one
// `release_comment` gives. The manifest itself is not signed: without that
// check, a manifest could offer any version with an older signed installer.
std::expected<std::vector<std::uint8_t>, std::string> download_and_verify(
    const update_record& record, std::string_view pubkey, const download_event_sink& on_event,
    std::uint64_t max_bytes = k_default_max_download_bytes, const download_pace& pace = {});

// The trusted comment the release command signs a release's file with:
// "brenwick VERSION FILE", FILE the last segment of the download address's
// path, percent-decoded ("brenwick 1.0.2 brenwick_1.0.2_x64-setup.exe").
std::string release_comment(std::string_view version, std::string_view download_url);

// Whether `trusted_comment` names the release of `version` at
// `download_url`; fails with a text that names both.
std::expected<void, std::string> check_release_comment(std::string_view trusted_comment,
                                                       std::string_view version,
                                                       std::string_view download_url);

// The failure text of a download past `max_bytes`.
std::string download_too_large_text(std::uint64_t max_bytes);

// The failure text of a download that brought `bytes` in `window`, less
// than `pace` asks: "the update download is too slow: 40 bytes in 60 s,
// less than 1024 bytes a second".
std::string download_too_slow_text(std::uint64_t bytes, std::chrono::milliseconds window,
                                   const download_pace& pace);

// The failure text of a download that passed its time bound `bound` for
// `size` bytes: "the update download took longer than 900 s, the bound for
// 1000000 bytes".
std::string download_too_long_text(std::chrono::milliseconds bound, std::uint64_t size);

// The time bound of a download of `size` bytes under `pace`.
std::chrono::milliseconds download_time_bound(std::uint64_t size, const download_pace& pace);

}  // namespace brenwick::updater
