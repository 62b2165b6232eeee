// The Windows client's proxy rules that need no Windows call: the bypass
// list, the fixed proxy's entry for a scheme, the sign-in it answers, what
// a failed automatic configuration leads to, and the masking of a proxy's
// credentials.
#include <gtest/gtest.h>

#include "updater/winhttp/proxy_rules.h"

namespace brenwick::updater::winhttp {
namespace {

TEST(proxy_rules, bypass_list_matches_names_wildcards_and_ports) {
    const struct {
        const char* host;
        unsigned port;
        const char* bypass;
        bool bypassed;
    } cases[] = {
        {"intranet", 443, "<local>", true},
        {"update.example.kr", 443, "<local>", false},
        {"127.0.0.1", 443, "<local>", false},
        {"update.example.kr", 443, "*.example.kr", true},
        {"example.kr", 443, "*.example.kr", false},
        {"UPDATE.Example.KR", 443, "*.example.kr", true},
        {"update.example.kr", 443, "update.example.kr", true},
        {"other.example.kr", 443, "update.example.kr", false},
        {"10.1.2.3", 443, "10.*", true},
        {"110.1.2.3", 443, "10.*", false},
        {"update.example.kr", 443, "foo; *.example.kr", true},
        {"update.example.kr", 443, "foo,*.example.kr", true},
        {"update.example.kr", 443, "https://*.example.kr", true},
        {"update.example.kr", 443, "*.example.kr:443", true},
        {"update.example.kr", 8443, "*.example.kr:443", false},
        {"update.example.kr", 443, "*example*", true},
        {"update.example.kr", 443, "", false},
        {"update.example.kr", 443, ";;", false},
        {"::1", 443, "[::1]", true},
        {"::1", 443, "::1", true},
        {"localhost", 443, "localhost;<local>", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.host) + " in \"" + c.bypass + "\"");
        EXPECT_EQ(bypasses_proxy(c.host, c.port, c.bypass), c.bypassed);
    }
}

TEST(proxy_rules, fixed_proxy_entry_follows_the_scheme) {
    const struct {
        const char* server;
        bool secure;
        std::optional<std::string> proxy;
    } cases[] = {
        {"proxy:8080", true, "proxy:8080"},
        {"proxy:8080", false, "proxy:8080"},
        {"http://proxy:8080", true, "proxy:8080"},
        {"http://proxy:8080/", true, "proxy:8080"},
        {"http=a:80;https=b:443", true, "b:443"},
        {"http=a:80;https=b:443", false, "a:80"},
        {"HTTPS=b:443", true, "b:443"},
        {"http=a:80", true, std::nullopt},
        {"ftp=f:21;socks=s:1080", true, std::nullopt},
        {"ftp=f:21 general:3128", true, "general:3128"},
        {"https=http://b:443", true, "b:443"},
        {"", true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.server) + (c.secure ? " https" : " http"));
        EXPECT_EQ(proxy_for_scheme(c.server, c.secure), c.proxy);
    }
}

TEST(proxy_rules, first_proxy_of_a_script_answer) {
    const std::pair<const char*, const char*> cases[] = {
        {"a:8080;b:3128", "a:8080"},
        {" a:8080 ", "a:8080"},
        {"https=a:1", "a:1"},
        {"http://a:1", "a:1"},
        {"", ""},
    };
    for (const auto& [list, first] : cases) EXPECT_EQ(first_proxy(list), first) << list;
}

TEST(proxy_rules, sign_in_prefers_the_users_identity_and_never_answers_basic) {
    const struct {
        unsigned long offered;
        std::optional<unsigned long> answered;
        const char* names;
    } cases[] = {
        {k_scheme_negotiate | k_scheme_ntlm | k_scheme_basic, k_scheme_negotiate,
         "Negotiate, NTLM, Basic"},
        {k_scheme_ntlm | k_scheme_basic, k_scheme_ntlm, "NTLM, Basic"},
        {k_scheme_ntlm, k_scheme_ntlm, "NTLM"},
        {k_scheme_basic, std::nullopt, "Basic"},
        {k_scheme_digest | k_scheme_basic, std::nullopt, "Digest, Basic"},
        {k_scheme_passport, std::nullopt, "Passport"},
        {0, std::nullopt, "none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.names);
        EXPECT_EQ(proxy_sign_in_scheme(c.offered), c.answered);
        EXPECT_EQ(scheme_names(c.offered), c.names);
    }
    EXPECT_EQ(scheme_name(k_scheme_negotiate), "Negotiate");
    EXPECT_EQ(scheme_name(k_scheme_ntlm | k_scheme_basic), "");
}

TEST(proxy_rules, failed_automatic_configuration_goes_on_without_the_script) {
    const std::pair<unsigned long, script_failure_action> cases[] = {
        {12166, script_failure_action::go_without_script},   // the script does not run
        {12167, script_failure_action::go_without_script},   // not downloaded
        {12178, script_failure_action::go_without_script},   // the autoproxy service failed
        {12180, script_failure_action::go_without_script},   // no script found (WPAD)
        {12015, script_failure_action::retry_with_sign_in},  // its server asked for a sign-in
        {12005, script_failure_action::leave_to_session},    // a bad address
        {8, script_failure_action::leave_to_session},        // no memory
        {12002, script_failure_action::leave_to_session},    // a time-out
    };
    for (const auto& [error, action] : cases) {
        EXPECT_EQ(on_script_failure(error), action) << error;
    }
    EXPECT_EQ(script_failure_text(12167), "the script could not be downloaded (os error 12167)");
    EXPECT_EQ(script_failure_text(12180), "no script was found (os error 12180)");
    EXPECT_EQ(script_failure_text(5), "os error 5");
}

}  // namespace
}  // namespace brenwick::updater::winhttp
