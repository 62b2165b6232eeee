#include "updater/proxy_address.h"

#include <gtest/gtest.h>

#include <utility>

namespace brenwick::updater {
namespace {

struct proxy_case {
    const char* name;
    const char* setting;
    const char* server;  // nullptr: no proxy
    const char* error;   // a part of the failure text; nullptr: no failure
};

class proxy_settings : public testing::TestWithParam<proxy_case> {};

TEST_P(proxy_settings, read_as_libcurl_reads_them) {
    const auto& c = GetParam();
    const auto result = http_proxy_server(c.setting);
    if (c.error) {
        ASSERT_FALSE(result) << (result && *result ? **result : "no proxy");
        EXPECT_NE(result.error().find(c.error), std::string::npos) << result.error();
        EXPECT_TRUE(result.error().starts_with("the proxy `" + std::string(c.setting) + "`"))
            << result.error();
        return;
    }
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->value_or("(none)"), c.server ? c.server : "(none)");
}

INSTANTIATE_TEST_SUITE_P(
    forms, proxy_settings,
    testing::Values(
        proxy_case{"empty_turns_it_off", "", nullptr, nullptr},
        proxy_case{"blank_turns_it_off", "  ", nullptr, nullptr},
        proxy_case{"host_and_port", "proxy.example:8080", "proxy.example:8080", nullptr},
        proxy_case{"host_gets_libcurls_port", "proxy.example", "proxy.example:1080", nullptr},
        proxy_case{"http_scheme", "http://proxy.example:3128", "proxy.example:3128", nullptr},
        proxy_case{"scheme_case_ignored", "HTTP://proxy.example:3128", "proxy.example:3128",
                   nullptr},
        proxy_case{"trailing_path_dropped", "http://proxy.example:3128/", "proxy.example:3128",
                   nullptr},
        proxy_case{"ipv6_host", "http://[::1]:3128", "[::1]:3128", nullptr},
        proxy_case{"ipv6_host_without_port", "[::1]", "[::1]:1080", nullptr},
        proxy_case{"https_proxy", "https://proxy.example:443", nullptr, "only http://"},
        proxy_case{"socks_proxy", "socks5://proxy.example:1080", nullptr, "only http://"},
        proxy_case{"user_name", "http://me:secret@proxy.example:3128", nullptr, "user name"},
        proxy_case{"port_zero", "proxy.example:0", nullptr, "port"},
        proxy_case{"port_too_large", "proxy.example:65536", nullptr, "port"},
        proxy_case{"port_not_a_number", "proxy.example:80a", nullptr, "port"},
        proxy_case{"empty_port", "proxy.example:", nullptr, "port"},
        proxy_case{"second_list_entry", "a.example:80;b.example:80", nullptr, "port"},
        proxy_case{"list_separator_in_host", "a;b.example", nullptr, "host"},
        proxy_case{"scheme_assignment_in_host", "https=evil.example", nullptr, "host"},
        proxy_case{"blank_in_host", "a b.example", nullptr, "host"},
        proxy_case{"unclosed_ipv6", "[::1:3128", nullptr, "bracket"},
        proxy_case{"no_host", "http://:3128", nullptr, "host"}),
    [](const testing::TestParamInfo<proxy_case>& test_info) { return test_info.param.name; });

// What a report or a log shows of a proxy text: never a user name or any
// part of a password, whatever characters the password holds.
TEST(proxy_text, credentials_are_masked) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://user:secret@proxy:8080", "http://***@proxy:8080"},
        {"user:secret@proxy:8080", "***@proxy:8080"},
        {"http=user:secret@a:80;https=b:443", "http=***@a:80;https=b:443"},
        {"https=http://u:p@b:443 c:1", "https=http://***@b:443 c:1"},
        {"http://wpad.school.kr/proxy.pac", "http://wpad.school.kr/proxy.pac"},
        {"http://u:p@wpad/proxy.pac", "http://***@wpad/proxy.pac"},
        {"proxy:8080", "proxy:8080"},
        {"", ""},
        // Passwords holding the characters that end a part of an address.
        {"http://user:p@ss@proxy:8080", "http://***@proxy:8080"},
        {"http://user:pa=ss@proxy:8080", "http://***@proxy:8080"},
        {"user:pa=ss@proxy:8080", "***@proxy:8080"},
        {"http://user:p/ss@proxy:8080", "http://***@proxy:8080"},
        {"socks5://u:p@proxy:1080", "socks5://***@proxy:1080"},
    };
    for (const auto& [text, masked] : cases)
        EXPECT_EQ(mask_proxy_credentials(text), masked) << text;
}

}  // namespace
}  // namespace brenwick::updater
