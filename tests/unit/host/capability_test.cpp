/*
 * Checks which operations a page may ask of the program, and pins the configuration that decides
 * it. Each request is a window label, whether the page is the app's own, and an operation name;
 * check_capability holds it against the table in config(). The requests come from a short
 * handwritten list and from whatever shell::facility_operations() returns, so a new facility
 * operation without a grant fails here. The remaining tests compare the table's size and the other
 * settings with fixed values.
 */
#include "host/capability.h"

#include <gtest/gtest.h>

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

TEST(capability, grants_exactly_the_main_window_table) {
    // A deliberate change to the table has to change this number too.
    EXPECT_EQ(config().capability.size(), 45u) << "a grant was added or dropped";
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
