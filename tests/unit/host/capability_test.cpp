#include "host/capability.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "host/config.h"
#include "shell/bridge_router.h"

namespace brenwick {
namespace {

// The texts are bare pointers that the case does not own, so they must outlive the list of cases.
struct capability_case {
    const char* label;
    bool from_app_page;
    const char* operation;
    bool allowed;
};

TEST(capability, only_the_app_page_in_main_gets_the_granted_operations) {
    std::vector<capability_case> cases = {
        {"main", true, "window:state", true},
        {"main", true, "window:set_fullscreen", false},  // not in the table
        {"main", true, "app:name", false},
        {"main", true, "process:relaunch", false},  // the bridge has no relaunch
        {"main", false, "dialog:ask", false},       // a remote page in main
        {"tool", true, "dialog:ask", false},
        {"tool", false, "external:open", false},
        {"tool", false, "update:check", false},
        {"", false, "dialog:message", false},
    };
    // What the bridge's facilities ask for is granted to the app page in
    // main and to nothing else.
    for (const auto& facility : shell::facility_operations()) {
        // The four combinations of window and page origin. Just the app page in main is allowed;
        // being in the right window or being the right page is not enough by itself.
        for (const auto& [label, from_app_page, allowed] :
             {std::tuple{"main", true, true}, std::tuple{"main", false, false},
              std::tuple{"tool", true, false}, std::tuple{"tool", false, false}}) {
            // Keeps only the pointer, so the operation's name must end in a NUL and stay alive
            // until the checks below are done.
            cases.push_back({label, from_app_page, facility.operation.data(), allowed});
        }
    }
    for (const auto& c : cases) {
        const auto decision =
            check_capability(config().capability, {c.label, c.from_app_page, c.operation});
        EXPECT_EQ(decision.has_value(), c.allowed) << c.label << " " << c.operation;
        if (!decision) {
            // error() may be read only on a refusal, hence the branch. The message must contain
            // the operation's name.
            EXPECT_NE(decision.error().find(c.operation), std::string::npos)
                << "the refusal names the operation: " << decision.error();
        }
    }
}

TEST(capability, allows_commands_only_from_the_app_page_in_main) {
    struct command_case {
        const char* label;
        bool from_app_page;
        bool allowed;
        const char* why;
    };
    for (const auto& c : std::vector<command_case>{
             {"main", true, true, "the launcher's own page"},
             {"main", false, false, "a framed or foreign page in main"},
             {"tool", true, false, "the tool window"},
             {"tool", false, false, "a tool's page"},
             {"", false, false, "no window of ours"},
         }) {
        // Commands are not in the grants: the rule alone decides them.
        for (const auto& granted : {config().capability, std::vector<std::string>{}}) {
            const auto decision =
                check_capability(granted, {c.label, c.from_app_page, "command:print_images"});
            EXPECT_EQ(decision.has_value(), c.allowed) << c.why;
            if (!decision) {
                EXPECT_EQ(decision.error(),
                          "Command print_images not allowed outside the app's own page")
                    << c.why;
            }
        }
    }
}

TEST(capability, grants_exactly_the_main_window_table) {
    // Each grant and why the launcher's page has it; a grant added or
    // dropped shows here by name.
    const std::map<std::string, std::string> expected{
        {"app:version", "the page shows the program's version"},
        {"app:identifier", "application query"},
        {"app:package_kind", "application query"},
        {"app:shell_version", "application query"},
        {"app:events_subscribe", "application events"},
        {"app:events_unsubscribe", "application events"},
        {"events:send", "page events"},
        {"events:send_to", "page events"},
        {"events:subscribe", "page events"},
        {"events:unsubscribe", "page events"},
        {"window:position", "window query"},
        {"window:outer_position", "window query"},
        {"window:size", "window query"},
        {"window:outer_size", "window query"},
        {"window:scale", "window query"},
        {"window:title", "window query"},
        {"window:theme", "window query"},
        {"window:cursor_position", "window query"},
        {"window:list", "window query"},
        {"window:state", "window query"},
        {"window:toggle_maximize", "the window's maximize button"},
        {"monitor:current", "monitor query"},
        {"monitor:primary", "monitor query"},
        {"monitor:list", "monitor query"},
        {"monitor:at_point", "monitor query"},
        {"webview:list", "webview query"},
        {"webview:position", "webview query"},
        {"webview:size", "webview query"},
        {"webview:toggle_inspector", "developer tools in development builds"},
        {"objects:image", "the shell's default objects"},
        {"objects:menu", "the shell's default objects"},
        {"objects:tray", "the shell's default objects"},
        {"objects:path", "the shell's default objects"},
        {"objects:resource_close", "the shell's default objects"},
        {"dialog:ask", "window.desktop.dialog.ask"},
        {"dialog:confirm", "window.desktop.dialog.confirm and the page's confirm"},
        {"dialog:message", "window.desktop.dialog.message and the page's alert"},
        {"dialog:open_file", "file dialogs"},
        {"dialog:save_file", "file dialogs"},
        {"external:open", "window.desktop.shell.open within the open scope"},
        {"update:check", "window.desktop.updater.check"},
        {"update:download", "the update's download"},
        {"update:install", "the update's installation"},
        {"update:download_and_install", "Update.downloadAndInstall"},
        {"deep_link:current", "window.desktop.deepLink.getCurrent"},
    };
    std::set<std::string> expected_names;
    for (const auto& [name, why] : expected) expected_names.insert(name);
    const std::set<std::string> granted(config().capability.begin(), config().capability.end());
    EXPECT_EQ(granted.size(), config().capability.size()) << "a grant is listed twice";
    std::vector<std::string> extra;
    std::vector<std::string> missing;
    std::ranges::set_difference(granted, expected_names, std::back_inserter(extra));
    std::ranges::set_difference(expected_names, granted, std::back_inserter(missing));
    EXPECT_TRUE(extra.empty()) << "granted without a reason: " << testing::PrintToString(extra);
    EXPECT_TRUE(missing.empty()) << "no longer granted: " << testing::PrintToString(missing);
}

TEST(configuration, holds_the_identity_window_and_policy) {
    const app_config& c = config();
    EXPECT_EQ(c.identifier, "net.velmora.brenwick");
    EXPECT_EQ(c.product_name, "브렌윅");
    // Compared with the build's own macro, so a new version needs no edit here.
    EXPECT_EQ(c.version, BRENWICK_BUILD_VERSION);
    EXPECT_EQ(c.main_window.label, "main");
    EXPECT_EQ(c.main_window.title, "브렌윅");
    EXPECT_EQ(c.main_window.size.width, 1400);
    EXPECT_EQ(c.main_window.size.height, 900);
    // min_size is optional and is dereferenced next, so the test has to stop here if it is not
    // set.
    ASSERT_TRUE(c.main_window.min_size);
    EXPECT_EQ(c.main_window.min_size->width, 800);
    EXPECT_EQ(c.main_window.min_size->height, 600);
    EXPECT_TRUE(c.main_window.maximized);
    // c is const, and nlohmann's const operator[] does not insert a missing key: looking one up is
    // undefined. All three keys must therefore be present in the settings.
    EXPECT_EQ(c.facility_settings["deep-link"]["desktop"]["schemes"],
              nlohmann::json::array({"quillo"}));
    // Guards the [0] accesses below against an empty list.
    ASSERT_EQ(c.update_endpoints.size(), 1u);
    EXPECT_TRUE(c.update_endpoints[0].starts_with("https://"));
    EXPECT_TRUE(c.update_endpoints[0].ends_with("/api/apps/tolvik/launcher/update.json"));
    // The adjacent literals form a single string, compared exactly, spaces and final semicolon
    // included.
    EXPECT_EQ(c.content_security_policy,
              "default-src 'self' 'unsafe-inline' 'unsafe-eval' data: blob: https: http:; "
              "connect-src 'self' "
              "https: http:; frame-src https: http:; script-src 'self' 'unsafe-inline' "
              "'unsafe-eval' https: "
              "http:; img-src 'self' data: blob: https: http:;");
    // Checks the length alone, which notices a truncated key but not a different one of the same
    // size.
    EXPECT_EQ(c.update_pubkey.size(), 152u);
}

}  // namespace
}  // namespace brenwick
