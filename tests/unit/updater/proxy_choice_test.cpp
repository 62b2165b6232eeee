// The pure rules of the Linux proxy choice: the desktop's mode as a
// source, the schemes of Proxy-Authenticate, the sign-ins allowed and the
// proxy addresses handed to libcurl and shown in reports.
#include "updater/curl/proxy_choice.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

namespace brenwick::updater {
namespace {

struct mode_case {
    const char* name;
    const char* mode;
    const char* autoconfig_url;
    const char* source;
};

class desktop_modes : public testing::TestWithParam<mode_case> {};

TEST_P(desktop_modes, name_their_source) {
    EXPECT_EQ(desktop_proxy_source(GetParam().mode, GetParam().autoconfig_url), GetParam().source);
}

INSTANTIATE_TEST_SUITE_P(
    proxy_choice, desktop_modes,
    testing::Values(mode_case{"manual", "manual", "", "manual"},
                    mode_case{"manual_ignores_a_script", "manual", "http://p/x.pac", "manual"},
                    mode_case{"auto_with_script", "auto", "http://p/x.pac", "script"},
                    mode_case{"auto_without_script_is_wpad", "auto", "", "auto-detection"},
                    mode_case{"auto_with_blank_script_is_wpad", "auto", "  ", "auto-detection"},
                    mode_case{"none", "none", "http://p/x.pac", "none"},
                    mode_case{"unknown_mode", "Manual", "", "none"},
                    mode_case{"empty_mode", "", "", "none"}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

struct challenge_case {
    const char* name;
    const char* value;
    std::vector<std::string> schemes;
};

class challenges : public testing::TestWithParam<challenge_case> {};

TEST_P(challenges, give_their_schemes_in_order) {
    EXPECT_EQ(offered_schemes(GetParam().value), GetParam().schemes);
}

INSTANTIATE_TEST_SUITE_P(
    proxy_choice, challenges,
    testing::Values(
        challenge_case{"bare_scheme", "Negotiate", {"Negotiate"}},
        challenge_case{"basic_with_realm", R"(Basic realm="Squid proxy")", {"Basic"}},
        challenge_case{"comma_inside_quotes", R"(Basic realm="a, b", NTLM)", {"Basic", "NTLM"}},
        challenge_case{"ntlm_token68", "NTLM TlRMTVNTUAACAAAADAAMADAAAAA=", {"NTLM"}},
        challenge_case{"parameters_are_not_schemes",
                       R"(Digest realm="x", qop="auth,auth-int", nonce="abc")",
                       {"Digest"}},
        challenge_case{
            "escaped_quote",
            R"(Newauth realm="apps", type=1, title="Login to \"apps\"", Basic realm="s")",
            {"Newauth", "Basic"}},
        challenge_case{"blank_around_equals", R"(Bearer realm = "x", Basic)", {"Bearer", "Basic"}},
        challenge_case{"empty", "", {}}, challenge_case{"only_commas", " , ,", {}}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(proxy_challenges, several_headers_name_each_scheme_once) {
    EXPECT_EQ(schemes_text({"Negotiate", "NTLM", R"(Basic realm="x")"}), "Negotiate, NTLM, Basic");
    EXPECT_EQ(schemes_text({"NTLM", "ntlm TlRMTVNT"}), "NTLM");
    EXPECT_EQ(schemes_text({}), "");
}

TEST(proxy_sign_in, basic_only_with_the_desktops_credentials) {
    for (const bool credentials : {false, true}) {
        SCOPED_TRACE(credentials);
        const unsigned long flags = proxy_auth_flags(credentials);
        EXPECT_NE(flags & CURLAUTH_NEGOTIATE, 0u);
        EXPECT_NE(flags & CURLAUTH_NTLM, 0u);
        EXPECT_EQ((flags & CURLAUTH_BASIC) != 0, credentials);
        // Never Digest or another scheme that would send a name we lack.
        EXPECT_EQ(flags & ~(CURLAUTH_NEGOTIATE | CURLAUTH_NTLM | CURLAUTH_BASIC), 0u);
    }
}

struct line_case {
    const char* line;
    const char* scheme;
};

class sent_lines : public testing::TestWithParam<line_case> {};

TEST_P(sent_lines, tell_the_scheme_answered) {
    EXPECT_EQ(answered_scheme(GetParam().line), GetParam().scheme);
}

INSTANTIATE_TEST_SUITE_P(
    proxy_choice, sent_lines,
    testing::Values(line_case{"Proxy-Authorization: NTLM TlRMTVNTUAABAAAA\r\n", "NTLM"},
                    line_case{"proxy-authorization:Basic dTpw", "Basic"},
                    line_case{"Proxy-Authorization: Negotiate YIIC", "Negotiate"},
                    line_case{"Authorization: Basic dTpw", ""},
                    line_case{"Proxy-Authorization:", ""},
                    line_case{"CONNECT localhost:47801 HTTP/1.1", ""}));

struct address_case {
    const char* gio;
    std::optional<std::string> curl;
    const char* shown;
};

class gio_addresses : public testing::TestWithParam<address_case> {};

TEST_P(gio_addresses, reach_libcurl_and_reports) {
    EXPECT_EQ(curl_proxy_address(GetParam().gio), GetParam().curl);
    if (GetParam().curl) {
        EXPECT_EQ(shown_proxy(*GetParam().curl), GetParam().shown);
    }
}

INSTANTIATE_TEST_SUITE_P(
    proxy_choice, gio_addresses,
    testing::Values(
        address_case{"direct://", std::nullopt, ""},
        address_case{"http://proxy.example:3128", "http://proxy.example:3128",
                     "proxy.example:3128"},
        address_case{"http://u1:p%40ss@proxy.example:3128", "http://u1:p%40ss@proxy.example:3128",
                     "proxy.example:3128"},
        address_case{"socks://s.example:1080", "socks5://s.example:1080", "s.example:1080"},
        address_case{"SOCKS4A://s.example:1080", "socks4a://s.example:1080", "s.example:1080"},
        address_case{"https://[::1]:8443/", "https://[::1]:8443/", "[::1]:8443"},
        address_case{"ftp://f.example:21", std::nullopt, ""},
        address_case{"http://", std::nullopt, ""},
        address_case{"proxy.example:3128", std::nullopt, ""}));

TEST(proxy_addresses, credentials_are_seen_before_the_host_only) {
    EXPECT_TRUE(address_has_credentials("http://u:p@proxy.example:3128"));
    EXPECT_TRUE(address_has_credentials("u@proxy.example:3128"));
    EXPECT_FALSE(address_has_credentials("http://proxy.example:3128/a@b"));
    EXPECT_FALSE(address_has_credentials("proxy.example:3128"));
    EXPECT_EQ(shown_proxy("u:p@proxy.example:3128"), "proxy.example:3128");
}

}  // namespace
}  // namespace brenwick::updater
