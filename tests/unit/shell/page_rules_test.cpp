#include "shell/page_rules.h"

#include <gtest/gtest.h>

namespace brenwick::shell {
namespace {

TEST(AppPrefix, IsTheOriginWithItsSlash) {
    EXPECT_EQ(app_prefix_of("app://localhost/index.html"), "app://localhost/");
    EXPECT_EQ(app_prefix_of("http://app.localhost/index.html"), "http://app.localhost/");
    EXPECT_EQ(app_prefix_of("http://app.localhost"), "http://app.localhost/");
    EXPECT_EQ(app_prefix_of("http://app.localhost/a/b.html"), "http://app.localhost/");
}

TEST(AppAddress, OnlyTheSameOriginCounts) {
    const std::string prefix = "app://localhost/";
    EXPECT_TRUE(is_app_address("app://localhost/index.html", prefix));
    EXPECT_TRUE(is_app_address("app://localhost/", prefix));
    EXPECT_FALSE(is_app_address("app://localhost.evil/index.html", prefix));
    EXPECT_FALSE(is_app_address("app://localhost", prefix));
    EXPECT_FALSE(is_app_address("https://localhost/index.html", prefix));
    EXPECT_FALSE(is_app_address("app://localhost/", ""));
}

struct navigation_case {
    const char* address;
    navigation_verdict verdict;
};

class Navigation : public testing::TestWithParam<navigation_case> {};

TEST_P(Navigation, IsDecidedByAddress) {
    EXPECT_EQ(decide_navigation(GetParam().address, "http://app.localhost/"), GetParam().verdict)
        << GetParam().address;
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, Navigation,
    testing::Values(navigation_case{"http://app.localhost/index.html", navigation_verdict::allow},
                    navigation_case{"https://tools.velmora.net/photo", navigation_verdict::allow},
                    navigation_case{"http://example.com/", navigation_verdict::allow},
                    navigation_case{"about:blank", navigation_verdict::allow},
                    navigation_case{"about:srcdoc", navigation_verdict::allow},
                    navigation_case{"data:text/html,<p>x</p>", navigation_verdict::allow},
                    navigation_case{"blob:https://a.b/1234", navigation_verdict::allow},
                    navigation_case{"mailto:someone@example.com", navigation_verdict::hand_to_desktop},
                    navigation_case{"tel:0212345678", navigation_verdict::hand_to_desktop},
                    navigation_case{"file:///C:/Windows/win.ini", navigation_verdict::refuse},
                    navigation_case{"javascript:alert(1)", navigation_verdict::refuse},
                    navigation_case{"quillo://login?memNo=1", navigation_verdict::refuse},
                    navigation_case{"ms-settings:privacy", navigation_verdict::refuse},
                    navigation_case{"HTTP://EXAMPLE.COM/", navigation_verdict::refuse},
                    navigation_case{"", navigation_verdict::refuse}));

TEST(NewWindow, GoesToTheDesktopOnlyWithinTheScope) {
    std::vector<std::string> asked;
    const auto scope = [&](std::string_view address) {
        asked.emplace_back(address);
        return address != "https://blocked.example/";
    };
    EXPECT_EQ(decide_new_window("https://www.velmora.net/x", scope),
              navigation_verdict::hand_to_desktop);
    EXPECT_EQ(decide_new_window("mailto:a@b.c", scope), navigation_verdict::hand_to_desktop);
    EXPECT_EQ(decide_new_window("https://blocked.example/", scope), navigation_verdict::refuse);
    // Neither web, mail nor phone: the scope is not even asked.
    EXPECT_EQ(decide_new_window("file:///etc/passwd", scope), navigation_verdict::refuse);
    EXPECT_EQ(decide_new_window("javascript:1", scope), navigation_verdict::refuse);
    EXPECT_EQ(asked.size(), 3u);
    // Without a scope nothing is opened.
    EXPECT_EQ(decide_new_window("https://www.velmora.net/x", nullptr), navigation_verdict::refuse);
}

}  // namespace
}  // namespace brenwick::shell
