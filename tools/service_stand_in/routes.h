// The request handlers of the two sites the stand-in plays.
#pragma once

#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "service_state.h"
#include "update_release.h"
#include "usage_records.h"

namespace brenwick::service {

struct route_context {
    std::string main_origin;     // "https://localhost:47801"
    std::string content_origin;  // "https://localhost:47802"
    service_state* state;
    usage_records* usage;
    const update_release* release;
    std::optional<std::chrono::year_month_day> fixed_today;
    std::optional<std::filesystem::path> release_dir;  // --release-dir
};

// Shared by every listener: one log line per request on stdout, no caching,
// and for the content server CORS answers, since the launcher page fetches
// from its own app origin.
void add_common_handlers(httplib::Server& server, const std::string& site, bool allow_cors);

// The launcher's documents, the schedule events, usage records, the
// installer download and the embedded tool pages and images.
void add_content_routes(httplib::Server& server, const route_context& context);

// Files offered for download, slowly when asked: /files/slow/<name>.
void add_download_routes(httplib::Server& server);

// Test controls on the content server: /_records and /_control/...
void add_control_routes(httplib::Server& server, const route_context& context);

// The main web site: "/" and the login form.
void add_main_routes(httplib::Server& server, const route_context& context);

// Sets `res` to a JSON body with the given status.
void reply_json(httplib::Response& res, int status, const nlohmann::json& body);

}  // namespace brenwick::service
