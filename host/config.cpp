#include "host/config.h"

#include "host/build_settings.h"

namespace brenwick {
namespace {

constexpr const char* k_csp =
    "default-src 'self' 'unsafe-inline' 'unsafe-eval' data: blob: https: http:; connect-src 'self' "
    "https: "
    "http:; frame-src https: http:; script-src 'self' 'unsafe-inline' 'unsafe-eval' https: http:; "
    "img-src "
    "'self' data: blob: https: http:;";

constexpr const char* k_open_scope = R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";

// Operations granted to the app's own page in "main", named "<facility>:<operation>".
std::vector<std::string> main_capability() {
    return {
        // application queries and events
        "app:version",
        "app:name",
        "app:identifier",
        "app:bundle_type",
        "app:shell_version",
        "app:listen",
        "app:unlisten",
        "event:emit",
        "event:emit_to",
        "event:listen",
        "event:unlisten",
        // window queries
        "window:inner_position",
        "window:outer_position",
        "window:inner_size",
        "window:outer_size",
        "window:scale_factor",
        "window:title",
        "window:theme",
        "window:current_monitor",
        "window:primary_monitor",
        "window:available_monitors",
        "window:monitor_from_point",
        "window:cursor_position",
        "window:get_all_windows",
        "window:is_always_on_top",
        "window:is_closable",
        "window:is_decorated",
        "window:is_enabled",
        "window:is_focused",
        "window:is_fullscreen",
        "window:is_maximizable",
        "window:is_maximized",
        "window:is_minimizable",
        "window:is_minimized",
        "window:is_resizable",
        "window:is_visible",
        "window:internal_toggle_maximize",
        // webview queries
        "webview:get_all_webviews",
        "webview:webview_position",
        "webview:webview_size",
        "webview:internal_toggle_devtools",
        // images, menus, tray icons, paths, resources: the shell's defaults
        "image:default",
        "menu:default",
        "tray:default",
        "path:default",
        "resources:close",
        // dialogs, opening addresses, updater, deep links
        "dialog:ask",
        "dialog:confirm",
        "dialog:message",
        "dialog:open",
        "dialog:save",
        "shell:open",
        "updater:check",
        "updater:download",
        "updater:install",
        "updater:download_and_install",
        "deep-link:get_current",
    };
}

app_config make_config() {
    app_config c;
    c.identifier = "net.velmora.brenwick";
    c.product_name = "브렌윅";
    c.version = build_settings::version;
    c.version_major = build_settings::version_major;
    c.version_minor = build_settings::version_minor;
    c.version_patch = build_settings::version_patch;
    c.main_window = shell::window_setup{
        .label = "main",
        .title = "브렌윅",
        .url = "app://localhost/index.html",
        .size = {1400, 900},
        .min_size = shell::window_size{800, 600},
        .centered = true,
        .maximized = true,
    };
    c.page_key = "/index.html";
    c.content_security_policy = k_csp;
    c.open_scope_pattern = k_open_scope;
    c.schemes = {"quillo"};
    c.update_endpoints = {content_server() + "/api/apps/tolvik/launcher/update.json"};
    c.update_pubkey = build_settings::update_pubkey;
    c.installer_kind = build_settings::installer_kind;
    c.extra_ca_file = build_settings::extra_ca_file;
    c.facility_settings = {
        {"deep-link", {{"desktop", {{"schemes", c.schemes}}}}},
        {"shell", {{"open", true}}},
        {"updater", {{"endpoints", c.update_endpoints}, {"pubkey", c.update_pubkey}}},
    };
    c.capability = main_capability();
    return c;
}

}  // namespace

std::string content_server() {
    return std::string("https://") + build_settings::content_host;
}

const app_config& config() {
    static const app_config instance = make_config();
    return instance;
}

}  // namespace brenwick
