#include <ctime>
#include <fstream>
#include <mutex>
#include <sstream>

#include "assets.h"
#include "documents.h"
#include "login.h"
#include "routes.h"

namespace brenwick::service {
namespace {

using namespace std::chrono;

std::mutex g_log_mutex;

year_month_day local_today() {
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    return year_month_day{year{parts.tm_year + 1900},
                          month{static_cast<unsigned>(parts.tm_mon + 1)},
                          day{static_cast<unsigned>(parts.tm_mday)}};
}

// A test may replace any document; the override wins over the built-in one.
bool serve_override(const route_context& context, const std::string& name, httplib::Response& res) {
    auto replacement = context.state->override_for(name);
    if (!replacement) {
        return false;
    }
    res.status = replacement->status;
    if (!replacement->body.empty()) {
        res.set_content(replacement->body, "application/json; charset=utf-8");
    }
    return true;
}

nlohmann::json catalogue_with_overrides(const route_context& context) {
    nlohmann::json catalogue = catalogue_document(context.content_origin);
    auto urls = context.state->tool_urls();
    for (auto& tool : catalogue["tools"]) {
        if (auto it = urls.find(tool["id"].get<std::string>()); it != urls.end()) {
            tool["url"] = it->second;
        }
    }
    return catalogue;
}

// A whole file of the release folder, or nothing when it cannot be read.
std::optional<std::string> release_file(const route_context& context, const std::string& name) {
    if (!context.release_dir) {
        return std::nullopt;
    }
    std::ifstream in(*context.release_dir / name, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream whole;
    whole << in.rdbuf();
    return std::move(whole).str();
}

void serve_update_manifest(const route_context& context, httplib::Response& res) {
    if (serve_override(context, "update.json", res)) {
        return;
    }
    update_control control = context.state->update();
    // A release folder's manifest, read at every request (a test may write
    // the release after the stand-in started); an offer made through the
    // controls wins over it.
    if (!control.version && context.release_dir) {
        if (auto manifest = release_file(context, "update.json")) {
            res.set_content(*manifest, "application/json; charset=utf-8");
        } else {
            res.status = 204;
        }
        return;
    }
    if (!control.version) {
        res.status = 204;
        return;
    }
    const auto signature = context.release->signature_for(*control.version);
    if (!signature) {
        res.status = 500;
        res.set_content("cannot sign the offered installer: " + signature.error(), "text/plain");
        return;
    }
    update_offer offer{*control.version, context.content_origin + "/download/brenwick-setup.exe",
                       *signature, system_clock::now(), control.layout};
    reply_json(res, 200, update_manifest(offer));
}

void serve_installer(const route_context& context, httplib::Response& res) {
    switch (context.state->update().installer) {
        case installer_mode::missing:
            res.status = 404;
            return;
        case installer_mode::tampered:
            res.set_content(context.release->tampered, "application/octet-stream");
            return;
        case installer_mode::good:
            res.set_content(context.release->installer, "application/octet-stream");
            return;
    }
}

void serve_asset(const httplib::Request& req, httplib::Response& res) {
    if (const embedded_asset* asset = find_asset(req.path)) {
        res.set_content(reinterpret_cast<const char*>(asset->bytes.data()), asset->bytes.size(),
                        std::string(content_type_for(asset->path)).c_str());
        return;
    }
    if (!req.path.ends_with('/') && find_asset(req.path + "/")) {
        // Relative addresses inside a tool page need the folder's slash.
        std::string target = req.path + "/";
        if (auto q = req.target.find('?'); q != std::string::npos) {
            target += req.target.substr(q);
        }
        res.set_redirect(target, 301);
        return;
    }
    res.status = 404;
}

void add_launcher_documents(httplib::Server& server, const route_context& context) {
    server.Get(R"(/api/apps/tolvik/launcher/data\.json)",
               [context](const httplib::Request&, httplib::Response& res) {
                   if (!serve_override(context, "data.json", res)) {
                       reply_json(res, 200, catalogue_with_overrides(context));
                   }
               });
    server.Get(R"(/api/apps/tolvik/launcher/notice\.json)", [context](const httplib::Request&,
                                                                      httplib::Response& res) {
        if (!serve_override(context, "notice.json", res)) {
            reply_json(res, 200, notice_document(context.content_origin, system_clock::now()));
        }
    });
    server.Get(R"(/api/apps/tolvik/launcher/update\.json)",
               [context](const httplib::Request&, httplib::Response& res) {
                   serve_update_manifest(context, res);
               });
    server.Get(R"(/download/brenwick-setup\.exe)",
               [context](const httplib::Request&, httplib::Response& res) {
                   serve_installer(context, res);
               });
    // A release folder's files by their plain names (no folders, no dot
    // files), as the release manifest's addresses name them.
    server.Get(R"(/releases/([A-Za-z0-9_][A-Za-z0-9._-]*))",
               [context](const httplib::Request& req, httplib::Response& res) {
                   if (auto bytes = release_file(context, req.matches[1].str())) {
                       res.set_content(*bytes, "application/octet-stream");
                   } else {
                       res.status = 404;
                   }
               });
}

void add_usage_and_events(httplib::Server& server, const route_context& context) {
    server.Post("/api/apps/tolvik/launcher/usage",
                [context](const httplib::Request& req, httplib::Response& res) {
                    auto added = context.usage->add(req.body, system_clock::now());
                    if (!added) {
                        reply_json(res, 400, {{"error", added.error()}});
                        return;
                    }
                    reply_json(res, 200, {{"ok", true}});
                });
    server.Get("/api/apps/tolvik/launcher/usage",
               [context](const httplib::Request&, httplib::Response& res) {
                   reply_json(res, 200, context.usage->all());
               });
    server.Get(
        "/api/apps/sarnel/events", [context](const httplib::Request& req, httplib::Response& res) {
            if (serve_override(context, "events", res)) {
                return;
            }
            if (req.get_param_value("memNo").empty()) {
                reply_json(res, 400, {{"error", "memNo is required"}});
                return;
            }
            reply_json(res, 200, events_document(context.fixed_today.value_or(local_today())));
        });
}

}  // namespace

void reply_json(httplib::Response& res, int status, const nlohmann::json& body) {
    res.status = status;
    res.set_content(body.dump(), "application/json; charset=utf-8");
}

void add_common_handlers(httplib::Server& server, const std::string& site, bool allow_cors) {
    httplib::Headers headers = {{"Cache-Control", "no-store"}};
    if (allow_cors) {
        // The launcher page's own origin is app://localhost (or a test page's
        // origin); nothing here is credentialed, so any origin may read.
        headers.emplace("Access-Control-Allow-Origin", "*");
        server.Options(".*", [](const httplib::Request&, httplib::Response& res) {
            res.status = 204;
            res.set_header("Access-Control-Allow-Methods", "GET, POST, PUT, DELETE, OPTIONS");
            res.set_header("Access-Control-Allow-Headers", "Content-Type");
            res.set_header("Access-Control-Max-Age", "600");
        });
    }
    server.set_default_headers(headers);
    // The library's default is SO_REUSEPORT, which lets a second stand-in
    // share the port with a stale one; SO_REUSEADDR only allows a quick
    // restart, and a busy port fails to bind as it should.
    server.set_socket_options([](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // Browsers keep up to six idle connections per host open; a small pool
    // would leave new requests waiting for those to time out.
    server.new_task_queue = [] { return new httplib::ThreadPool(16); };
    server.set_payload_max_length(std::size_t{8} << 20);
    // Only the path: queries carry member numbers and names.
    server.set_logger([site](const httplib::Request& req, const httplib::Response& res) {
        std::lock_guard lock(g_log_mutex);
        std::printf("%s %s %s %d\n", site.c_str(), req.method.c_str(), req.path.c_str(),
                    res.status);
        std::fflush(stdout);
    });
}

void add_content_routes(httplib::Server& server, const route_context& context) {
    add_launcher_documents(server, context);
    add_usage_and_events(server, context);
    server.Get("/", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(message_page_html("콘텐츠 서버", "브렌윅 스탠드인 콘텐츠 서버입니다."),
                        "text/html; charset=utf-8");
    });
    server.Get(R"(/(tools|apps|static|notice)(/.*)?)", serve_asset);
    add_download_routes(server);
}

}  // namespace brenwick::service
