#include "updater/proxy_address.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace brenwick::updater
