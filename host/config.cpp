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

// Operations granted to the app's own page in "main", named
// "<facility>:<operation>". Nothing is denied beyond what is not listed.
std::vector<std::string> main_capability() {
    return {
        // application queries and application events
        "app:version",
        "app:identifier",
        "app:package_kind",
        "app:shell_version",
        "app:events_subscribe",
        "app:events_unsubscribe",
        // events
        "events:send",
        "events:send_to",
        "events:subscribe",
        "events:unsubscribe",
        // window queries
        "window:position",
        "window:outer_position",
        "window:size",
        "window:outer_size",
        "window:scale",
        "window:title",
        "window:theme",
        "window:cursor_position",
        "window:list",
        "window:state",
        "window:toggle_maximize",
        "monitor:current",
        "monitor:primary",
        "monitor:list",
        "monitor:at_point",
        // webview queries
        "webview:list",
        "webview:position",
        "webview:size",
        "webview:toggle_inspector",
        // images, menus, tray icons, paths and resources: the shell's default operations
        "objects:image",
        "objects:menu",
        "objects:tray",
        "objects:path",
        "objects:resource_close",
        // dialogs, opening addresses externally, updates and deep links
        "dialog:ask",
        "dialog:confirm",
        "dialog:message",
        "dialog:open_file",
        "dialog:save_file",
        "external:open",
        "update:check",
        "update:download",
        "update:install",
        "update:download_and_install",
        "deep_link:current",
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
        .label = std::string(shell::k_main_window),
        .title = "브렌윅",
        .url = shell::app_page_address(),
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
    c.developer_tools = build_settings::developer_tools;
    c.allows_test_overrides = build_settings::allows_test_overrides;
    c.facility_settings = {
        {"deep-link", {{"desktop", {{"schemes", c.schemes}}}}},
        {"shell", {{"open", true}}},
        {"updater", {{"endpoints", c.update_endpoints}, {"pubkey", c.update_pubkey}}},
    };
    c.capability = main_capability();
    return c;
}

}  // namespace

std::string main_site() {
    return std::string("https://") + build_settings::main_host;
}

std::string content_server() {
    return std::string("https://") + build_settings::content_host;
}

const app_config& config() {
    static const app_config instance = make_config();
    return instance;
}

}  // namespace brenwick
