// The application configuration: identity, main window, the embedded page
// and its policy, facility settings and the main window's capability.
// Built once at start-up and read-only afterwards.
#pragma once

#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <vector>

#include "shell/shell.h"

namespace brenwick {

struct app_config {
    std::string identifier;    // "net.velmora.brenwick"
    std::string product_name;  // "브렌윅"
    std::string version;       // "1.0.1"
    int version_major = 0;
    int version_minor = 0;
    int version_patch = 0;

    shell::window_setup main_window;  // label "main"
    std::string page_key;             // "/index.html"
    std::string content_security_policy;

    nlohmann::json facility_settings;  // "deep-link", "shell", "updater"
    std::string open_scope_pattern;    // the open-address scope, as text
    std::vector<std::string> schemes;  // from "deep-link" → "desktop" → "schemes"
    std::vector<std::string> update_endpoints;
    std::string update_pubkey;
    std::string installer_kind;   // empty when unset
    std::string extra_ca_file;    // demo and test builds only
    bool developer_tools = true;  // the webview's developer tools may open (not in release builds)
    // The environment may name the update key and the extra authority's file
    // (demo and test builds only; never in a production release).
    bool allows_test_overrides = false;

    // Facility operations the app's own page in "main" may use.
    std::vector<std::string> capability;
};

// The compiled-in configuration.
const app_config& config();

// The embedded page, Brotli-compressed.
std::span<const std::uint8_t> embedded_page_brotli();

// The service's main web site, "https://" + its host.
std::string main_site();

// The content server, "https://" + its host.
std::string content_server();

}  // namespace brenwick
