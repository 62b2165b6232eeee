// Test controls. The stand-in listens on loopback only and exists for tests
// and demos, so these switches carry no authentication.
#include <set>

#include "routes.h"

namespace brenwick::service {
namespace {

const std::set<std::string> k_overridable = {"data.json", "notice.json", "update.json", "events"};

nlohmann::json describe(const update_control& control) {
    nlohmann::json out = {
        {"version", control.version ? nlohmann::json(*control.version) : nlohmann::json()},
        {"layout", control.layout == manifest_layout::platforms ? "platforms" : "flat"},
    };
    switch (control.installer) {
        case installer_mode::good:
            out["installer"] = "good";
            break;
        case installer_mode::tampered:
            out["installer"] = "tampered";
            break;
        case installer_mode::missing:
            out["installer"] = "missing";
            break;
    }
    return out;
}

// Applies the query of POST /_control/update; an empty `version` withdraws
// the offer. Fails with the name of a bad parameter.
std::expected<update_control, std::string> updated_control(const httplib::Request& req,
                                                           update_control control) {
    if (req.has_param("version")) {
        std::string version = req.get_param_value("version");
        control.version = version.empty() ? std::nullopt : std::optional(version);
    }
    if (req.has_param("layout")) {
        std::string layout = req.get_param_value("layout");
        if (layout != "flat" && layout != "platforms") {
            return std::unexpected("layout must be flat or platforms");
        }
        control.layout = layout == "flat" ? manifest_layout::flat : manifest_layout::platforms;
    }
    if (req.has_param("installer")) {
        std::string mode = req.get_param_value("installer");
        if (mode == "good") {
            control.installer = installer_mode::good;
        } else if (mode == "tampered") {
            control.installer = installer_mode::tampered;
        } else if (mode == "missing") {
            control.installer = installer_mode::missing;
        } else {
            return std::unexpected("installer must be good, tampered or missing");
        }
    }
    return control;
}

void set_document(const route_context& context, const httplib::Request& req,
                  httplib::Response& res) {
    std::string name = req.get_param_value("name");
    if (!k_overridable.contains(name)) {
        reply_json(res, 400,
                   {{"error", "name must be data.json, notice.json, update.json or events"}});
        return;
    }
    int status = 200;
    if (req.has_param("status")) {
        try {
            status = std::stoi(req.get_param_value("status"));
        } catch (const std::exception&) {
            status = 0;
        }
        if (status < 100 || status > 599) {
            reply_json(res, 400, {{"error", "status must be an HTTP status code"}});
            return;
        }
    }
    context.state->set_override(name, {status, req.body});
    reply_json(res, 200, {{"name", name}, {"status", status}});
}

}  // namespace

void add_control_routes(httplib::Server& server, const route_context& context) {
    server.Get("/_records", [context](const httplib::Request&, httplib::Response& res) {
        reply_json(res, 200, {{"usage", context.usage->all()}});
    });
    server.Delete("/_records", [context](const httplib::Request&, httplib::Response& res) {
        context.usage->clear();
        reply_json(res, 200, {{"usage", nlohmann::json::array()}});
    });
    server.Get("/_control/update", [context](const httplib::Request&, httplib::Response& res) {
        reply_json(res, 200, describe(context.state->update()));
    });
    server.Post("/_control/update", [context](const httplib::Request& req, httplib::Response& res) {
        auto control = updated_control(req, context.state->update());
        if (!control) {
            reply_json(res, 400, {{"error", control.error()}});
            return;
        }
        context.state->set_update(*control);
        reply_json(res, 200, describe(*control));
    });
    server.Put("/_control/document",
               [context](const httplib::Request& req, httplib::Response& res) {
                   set_document(context, req, res);
               });
    server.Delete("/_control/document",
                  [context](const httplib::Request& req, httplib::Response& res) {
                      context.state->clear_override(req.get_param_value("name"));
                      reply_json(res, 200, {{"name", req.get_param_value("name")}});
                  });
    // An empty `url` restores the tool's own address.
    server.Post("/_control/tool", [context](const httplib::Request& req, httplib::Response& res) {
        std::string id = req.get_param_value("id");
        if (id.empty()) {
            reply_json(res, 400, {{"error", "id is required"}});
            return;
        }
        context.state->set_tool_url(id, req.get_param_value("url"));
        reply_json(res, 200, {{"id", id}, {"url", req.get_param_value("url")}});
    });
    server.Get("/_control/pubkey", [context](const httplib::Request&, httplib::Response& res) {
        res.set_content(context.release->public_key_base64, "text/plain; charset=utf-8");
    });
}

}  // namespace brenwick::service
