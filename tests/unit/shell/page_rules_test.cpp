#include "shell/page_rules.h"

#include <gtest/gtest.h>

#include <ostream>

namespace brenwick::shell {
namespace {

TEST(app_prefix, is_the_origin_with_its_slash) {
    EXPECT_EQ(app_prefix_of("app://localhost/index.html"), "app://localhost/");
    EXPECT_EQ(app_prefix_of("http://app.localhost/index.html"), "http://app.localhost/");
    EXPECT_EQ(app_prefix_of("http://app.localhost"), "http://app.localhost/");
    EXPECT_EQ(app_prefix_of("http://app.localhost/a/b.html"), "http://app.localhost/");
}

TEST(app_address, only_the_same_origin_counts) {
    const std::string prefix = "app://localhost/";
    EXPECT_TRUE(is_app_address("app://localhost/index.html", prefix));
    EXPECT_TRUE(is_app_address("app://localhost/", prefix));
    EXPECT_FALSE(is_app_address("app://localhost.evil/index.html", prefix));
    EXPECT_FALSE(is_app_address("app://localhost", prefix));
    EXPECT_FALSE(is_app_address("https://localhost/index.html", prefix));
    EXPECT_FALSE(is_app_address("app://localhost/", ""));
}

// One address in every place a navigation can be asked about: the top
// document of the app page's window, the top document of another window, a
// frame of either, and WebKitGTK's first question in either window, where
// the target is not yet known.
constexpr auto allow = navigation_verdict::allow;
constexpr auto refuse = navigation_verdict::refuse;
constexpr auto desktop = navigation_verdict::hand_to_desktop;

struct navigation_case {
    const char* address;
    navigation_verdict app_top;
    navigation_verdict other_top;
    navigation_verdict frame;
    navigation_verdict app_unknown;
    navigation_verdict other_unknown;
};

void PrintTo(const navigation_case& c, std::ostream* out) {
    *out << '"' << c.address << '"';
}

class navigation : public testing::TestWithParam<navigation_case> {};

TEST_P(navigation, is_decided_by_address_window_and_target) {
    const navigation_case& c = GetParam();
    SCOPED_TRACE(c.address);
    const std::string_view prefix = "http://app.localhost/";
    using enum navigation_target;
    EXPECT_EQ(decide_navigation({c.address, top_document, true}, prefix), c.app_top);
    EXPECT_EQ(decide_navigation({c.address, top_document, false}, prefix), c.other_top);
    EXPECT_EQ(decide_navigation({c.address, frame, true}, prefix), c.frame);
    EXPECT_EQ(decide_navigation({c.address, frame, false}, prefix), c.frame);
    EXPECT_EQ(decide_navigation({c.address, unknown, true}, prefix), c.app_unknown);
    EXPECT_EQ(decide_navigation({c.address, unknown, false}, prefix), c.other_unknown);
}

// app top, other top, frame, app unknown, other unknown
INSTANTIATE_TEST_SUITE_P(
    Addresses, navigation,
    testing::Values(
        // The app page: its own reloads and moves within the origin, in a
        // top document only (a tool must not frame the launcher).
        navigation_case{"http://app.localhost/index.html", allow, allow, refuse, allow, allow},
        navigation_case{"http://app.localhost/index.html?again#top", allow, allow, refuse, allow,
                        allow},
        navigation_case{"http://app.localhost/", allow, allow, refuse, allow, allow},
        // Never the top document of the app page's window; a frame or the
        // tool window may show them.
        navigation_case{"https://tools.velmora.net/photo", refuse, allow, allow, allow, allow},
        navigation_case{"http://example.com/", refuse, allow, allow, allow, allow},
        navigation_case{"http://app.localhost.evil/index.html", refuse, allow, allow, allow, allow},
        navigation_case{"about:blank", refuse, allow, allow, allow, allow},
        navigation_case{"about:srcdoc", refuse, allow, allow, allow, allow},
        navigation_case{"data:text/html,<p>x</p>", refuse, allow, allow, allow, allow},
        navigation_case{"blob:https://a.b/1234", refuse, allow, allow, allow, allow},
        // Mail and phone: the desktop's, only from the app page's own top
        // document; an unknown target in its window is asked again.
        navigation_case{"mailto:someone@example.com", desktop, refuse, refuse, allow, refuse},
        navigation_case{"mailto:?subject=x", desktop, refuse, refuse, allow, refuse},
        navigation_case{"tel:0212345678", desktop, refuse, refuse, allow, refuse},
        // Never anywhere.
        navigation_case{"file:///C:/Windows/win.ini", refuse, refuse, refuse, refuse, refuse},
        navigation_case{"javascript:alert(1)", refuse, refuse, refuse, refuse, refuse},
        navigation_case{"quillo://login?memNo=1", refuse, refuse, refuse, refuse, refuse},
        navigation_case{"ms-settings:privacy", refuse, refuse, refuse, refuse, refuse},
        navigation_case{"HTTP://EXAMPLE.COM/", refuse, refuse, refuse, refuse, refuse},
        navigation_case{"MAILTO:a@b.c", refuse, refuse, refuse, refuse, refuse},
        navigation_case{"", refuse, refuse, refuse, refuse, refuse}));

TEST(new_window, goes_to_the_desktop_only_when_the_user_asked_within_the_scope) {
    std::vector<std::string> asked;
    const auto scope = [&](std::string_view address) {
        asked.emplace_back(address);
        return address != "https://blocked.example/";
    };
    struct new_window_case {
        const char* address;
        navigation_verdict by_user;      // a click
        navigation_verdict by_script;    // a timer or a page's own script
        bool scope_asked_for_the_click;  // web, mail or phone addresses only
    };
    const new_window_case cases[] = {
        {"https://www.velmora.net/x", desktop, refuse, true},
        {"mailto:a@b.c", desktop, refuse, true},
        {"tel:+15550100", desktop, refuse, true},
        {"https://blocked.example/", refuse, refuse, true},
        {"file:///etc/passwd", refuse, refuse, false},
        {"javascript:1", refuse, refuse, false},
        {"about:blank", refuse, refuse, false},
    };
    for (const auto& c : cases) {
        asked.clear();
        EXPECT_EQ(decide_new_window(c.address, false, scope), c.by_script) << c.address;
        EXPECT_TRUE(asked.empty()) << "nobody clicked: the scope is not even asked";
        EXPECT_EQ(decide_new_window(c.address, true, scope), c.by_user) << c.address;
        EXPECT_EQ(asked.size(), c.scope_asked_for_the_click ? 1u : 0u) << c.address;
    }
    // Without a scope nothing is opened.
    EXPECT_EQ(decide_new_window("https://www.velmora.net/x", true, nullptr), refuse);
}

}  // namespace
}  // namespace brenwick::shell
