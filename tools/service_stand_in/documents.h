// The JSON documents the launcher reads from the content server. Pure
// functions of their inputs, so tests can pin dates and addresses.
#pragma once

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>

namespace brenwick::service {

// The tool catalogue: a dozen sample tools in four categories plus one tool
// whose category is outside the list; icons as emoji, as absolute addresses
// under `content_origin` ("https://host:port") and as paths beginning with "/".
nlohmann::json catalogue_document(const std::string& content_origin);

// The notice: shown, with title, multi-line message, an image path, a link
// under `content_origin`, a numeric id and a window from a day before `now`
// to thirty days after it.
nlohmann::json notice_document(const std::string& content_origin,
                               std::chrono::system_clock::time_point now);

// Monday of the Monday-to-Friday week the launcher shows for `today`: the
// current week, or the week just past on Saturday and Sunday.
std::chrono::sys_days schedule_monday(std::chrono::year_month_day today);

// The schedule events document {"events": [...]} for `today`: events on
// several days of the shown week (one on Monday, three on Wednesday, two on
// Friday) plus one just before and one just after it, each with `id`, `date`
// (YYYY-MM-DD), `time` and `title`.
nlohmann::json events_document(std::chrono::year_month_day today);

// YYYY-MM-DD.
std::string date_text(std::chrono::year_month_day date);

// RFC 3339 in UTC with a "Z", whole seconds.
std::string rfc3339_utc(std::chrono::system_clock::time_point when);

enum class manifest_layout { flat, platforms };

struct update_offer {
    std::string version;
    std::string url;        // absolute address of the installer
    std::string signature;  // Base64 of the .minisig file text
    std::chrono::system_clock::time_point pub_date;
    manifest_layout layout = manifest_layout::flat;
};

// The update manifest: `version`, `notes`, `pub_date` and either `url` +
// `signature` or a `platforms` object with the key "windows-x86_64".
nlohmann::json update_manifest(const update_offer& offer);

}  // namespace brenwick::service
