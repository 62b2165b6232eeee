// The WinHTTP client behind a school's proxy, under Wine: the proxy the
// user's Internet settings give (a configuration script, a fixed proxy and
// its bypass list), the proxy's sign-in, and a script that cannot be
// fetched. The runner (scripts/test_windows.sh) starts the HTTPS fixture
// and three squid proxies on the build machine (tools/squid_fixture) and
// names them:
//   BRENWICK_HTTPS_FIXTURE_URL   https://localhost:PORT, trusted
//   BRENWICK_SQUID_OPEN_PROXY    a proxy without sign-in
//   BRENWICK_SQUID_NTLM_PROXY    one asking for NTLM (squid's fake helper)
//   BRENWICK_SQUID_BASIC_PROXY   one asking for Basic only
//   BRENWICK_SQUID_FOLDER        their access logs, and "www" for scripts
//   BRENWICK_SQUID_FILES_URL     the plain http server of that "www"
// Without them every case is skipped. Each case writes the user's
// Internet settings into a registry key of its own that stands in for
// HKEY_CURRENT_USER in this process only, so that cases running side by
// side (and the other WinHTTP cases) never see each other's settings.
// (Wine's WinHTTP reads them in the process; Windows may ask its
// WinHTTP service, which would not see the stand-in.)
#include <gtest/gtest.h>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/utf8_path.h"
#include "platform/win32/wide_text.h"
#include "updater/connection_check.h"
#include "updater/http_client.h"

namespace brenwick::updater {
namespace {

std::string environment(const wchar_t* name) {
    return platform::utf8_from_wide(
        platform::wide_text_from_call([name](wchar_t* buffer, DWORD size) {
            return ::GetEnvironmentVariableW(name, buffer, size);
        }));
}

// What the Internet settings' DefaultConnectionSettings flags say.
constexpr std::uint32_t k_direct = 0x1;
constexpr std::uint32_t k_fixed_proxy = 0x2;
constexpr std::uint32_t k_script = 0x4;

struct internet_settings {
    std::uint32_t flags = k_direct;
    std::string proxy;
    std::string bypass;
    std::string script;
};

// The settings as Windows keeps them (and Wine reads them): the Connections
// key's DefaultConnectionSettings record (version 0x46, a counter, the
// flags, then the proxy, the bypass list and the script's address, each
// with its length before it), and the older single values beside it.
std::vector<BYTE> connection_record(const internet_settings& settings) {
    std::vector<BYTE> out;
    const auto number = [&](std::uint32_t value) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(value >> (8 * i)));
    };
    number(0x46);
    number(1);
    number(settings.flags);
    for (const auto* text : {&settings.proxy, &settings.bypass, &settings.script}) {
        number(static_cast<std::uint32_t>(text->size()));
        out.insert(out.end(), text->begin(), text->end());
    }
    out.resize(out.size() + 32, 0);
    return out;
}

// A registry key of its own in place of HKEY_CURRENT_USER for this process
// (RegOverridePredefKey), holding the given Internet settings, for as long
// as it lives.
class user_settings_override {
public:
    explicit user_settings_override(const internet_settings& settings) {
        m_name = L"Software\\Brenwick tests\\proxy " + std::to_wstring(::GetCurrentProcessId());
        ::RegDeleteTreeW(HKEY_CURRENT_USER, m_name.c_str());
        EXPECT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, m_name.c_str(), 0, nullptr, 0,
                                    KEY_ALL_ACCESS, nullptr, &m_root, nullptr),
                  ERROR_SUCCESS);
        // The user's certificate stores live under HKEY_CURRENT_USER too, and
        // the fixture's authority among them must stay trusted.
        const wchar_t* stores = L"Software\\Microsoft\\SystemCertificates";
        HKEY copy = nullptr;
        if (::RegCreateKeyExW(m_root, stores, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &copy,
                              nullptr) == ERROR_SUCCESS) {
            ::RegCopyTreeW(HKEY_CURRENT_USER, stores, copy);
            ::RegCloseKey(copy);
        }
        EXPECT_EQ(::RegOverridePredefKey(HKEY_CURRENT_USER, m_root), ERROR_SUCCESS);
        const std::wstring path =
            L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
        const auto record = connection_record(settings);
        EXPECT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, (path + L"\\Connections").c_str(),
                                    L"DefaultConnectionSettings", REG_BINARY, record.data(),
                                    static_cast<DWORD>(record.size())),
                  ERROR_SUCCESS);
        const DWORD enable = (settings.flags & k_fixed_proxy) ? 1 : 0;
        ::RegSetKeyValueW(HKEY_CURRENT_USER, path.c_str(), L"ProxyEnable", REG_DWORD, &enable,
                          sizeof enable);
        const std::pair<const wchar_t*, const std::string*> texts[] = {
            {L"ProxyServer", &settings.proxy},
            {L"ProxyOverride", &settings.bypass},
            {L"AutoConfigURL", &settings.script}};
        for (const auto& [name, text] : texts) {
            const std::wstring value = platform::wide_from_utf8(*text);
            ::RegSetKeyValueW(HKEY_CURRENT_USER, path.c_str(), name, REG_SZ, value.c_str(),
                              static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
        }
    }
    ~user_settings_override() {
        ::RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
        ::RegCloseKey(m_root);
        ::RegDeleteTreeW(HKEY_CURRENT_USER, m_name.c_str());
    }
    user_settings_override(const user_settings_override&) = delete;
    user_settings_override& operator=(const user_settings_override&) = delete;

private:
    std::wstring m_name;
    HKEY m_root = nullptr;
};

struct outcome {
    std::expected<http_head, std::string> result;
    connection_report report;
};

outcome get(const std::string& url, std::optional<std::string> proxy = std::nullopt) {
    outcome out{std::unexpected(std::string()), {}};
    http_options options;
    options.proxy = std::move(proxy);
    options.idle_limit = std::chrono::milliseconds(20000);
    options.report = &out.report;
    out.result = http_get(
        url, options, [](const http_head&) { return true; },
        [](std::span<const std::uint8_t>) { return true; });
    return out;
}

class winhttp_proxy : public testing::Test {
protected:
    static void SetUpTestSuite() {
        s_fixture = environment(L"BRENWICK_HTTPS_FIXTURE_URL");
        s_open = environment(L"BRENWICK_SQUID_OPEN_PROXY");
        s_ntlm = environment(L"BRENWICK_SQUID_NTLM_PROXY");
        s_basic = environment(L"BRENWICK_SQUID_BASIC_PROXY");
        s_folder = environment(L"BRENWICK_SQUID_FOLDER");
        s_files = environment(L"BRENWICK_SQUID_FILES_URL");
        if (s_fixture.empty() || s_open.empty() || s_ntlm.empty() || s_basic.empty() ||
            s_folder.empty() || s_files.empty()) {
            s_skip =
                "the HTTPS fixture or the squid proxies are not running: set "
                "BRENWICK_HTTPS_FIXTURE_URL and BRENWICK_SQUID_OPEN_PROXY, _NTLM_PROXY, "
                "_BASIC_PROXY, _FOLDER and _FILES_URL (scripts/test_windows.sh starts them "
                "with tools/https_fixture/with_fixture.sh and tools/squid_fixture/with_squid.sh)";
        }
    }

    void SetUp() override {
        if (!s_skip.empty())
            GTEST_SKIP() << s_skip;
    }

    // A file on the plain http server, which a request must reach
    // directly: Wine's WinHTTP sends a plain http request to a proxy in the
    // server's form (a path, no host), which squid refuses with 400.
    static std::string served_file(const std::string& name) {
        const std::string file = name + "-" + std::to_string(::GetCurrentProcessId()) + ".txt";
        std::ofstream(platform::path_from_utf8(s_folder + "\\www\\" + file)) << "served";
        return s_files + "/" + file;
    }

    // Writes an automatic configuration script to the files server's folder
    // and answers its address.
    static std::string serve_script(const std::string& name, const std::string& body) {
        const std::string file = name + "-" + std::to_string(::GetCurrentProcessId()) + ".pac";
        std::ofstream(platform::path_from_utf8(s_folder + "\\www\\" + file)) << body;
        return s_files + "/" + file;
    }

    // How many tunnels to the fixture a proxy's access log (open, ntlm,
    // basic) shows, waiting a while for more than `more_than`: squid writes
    // a tunnel's line only once it has closed.
    static int tunnels(const std::string& proxy, const std::string& outcome, int more_than = -1) {
        int count = 0;
        for (int attempt = 0; attempt < 50; ++attempt) {
            std::ifstream in(platform::path_from_utf8(s_folder + "\\" + proxy + ".log"));
            count = 0;
            for (std::string line; std::getline(in, line);) {
                count += line.find(outcome) != std::string::npos &&
                         line.find("CONNECT " + fixture_authority()) != std::string::npos;
            }
            if (count > more_than)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return count;
    }

    // The request got an answer from the fixture itself, through whatever
    // tunnel: its certificate was trusted, so no proxy answered in its
    // place. Wine's WinHTTP asks a server behind a proxy for the whole
    // address instead of the path, which the fixture answers with 404.
    static bool reached_fixture(const outcome& answer) {
        return answer.result && (answer.result->status == 200 || answer.result->status == 404);
    }

    static std::string fixture_authority() { return s_fixture.substr(s_fixture.find("//") + 2); }

    inline static std::string s_fixture, s_open, s_ntlm, s_basic, s_folder, s_files, s_skip;
};

// Nothing listens on port 1: a request that succeeds with it as the
// proxy went direct.
constexpr const char* k_dead_proxy = "127.0.0.1:1";

TEST_F(winhttp_proxy, configuration_script_chooses_the_proxy_per_address) {
    const std::string script = serve_script("choose",
                                            "function FindProxyForURL(url, host) {\n"
                                            "  if (host == \"localhost\") return \"PROXY " +
                                                s_open +
                                                "\";\n"
                                                "  return \"DIRECT\";\n}\n");
    const user_settings_override settings({k_direct | k_script, "", "", script});

    const int before = tunnels("open", "TCP_TUNNEL/200");
    const auto through = get(s_fixture + "/sized?size=1");
    EXPECT_TRUE(reached_fixture(through)) << (through.result ? "" : through.result.error());
    EXPECT_EQ(through.report.proxy.source, "script");
    EXPECT_EQ(through.report.proxy.proxy, s_open);
    EXPECT_GT(tunnels("open", "TCP_TUNNEL/200", before), before);

    const auto direct = get(served_file("script-direct"));
    ASSERT_TRUE(direct.result) << direct.result.error();
    EXPECT_EQ(direct.result->status, 200);
    EXPECT_EQ(direct.report.proxy.source, "script");
    EXPECT_EQ(direct.report.proxy.proxy, "");
}

TEST_F(winhttp_proxy, fixed_proxy_serves_what_its_bypass_list_leaves) {
    const struct {
        const char* bypass;
        bool through_proxy;
    } cases[] = {{"", true},
                 {"127.0.0.1;*.example.invalid", true},
                 {"localhost:1", true},
                 {"<local>", false},
                 {"local*", false},
                 {"LOCALHOST", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("bypass \"") + c.bypass + "\"");
        const std::string proxy = c.through_proxy ? s_open : k_dead_proxy;
        const user_settings_override settings({k_direct | k_fixed_proxy, proxy, c.bypass, ""});
        const int before = tunnels("open", "TCP_TUNNEL/200");
        const auto answer = get(s_fixture + "/sized?size=1");
        EXPECT_TRUE(reached_fixture(answer)) << (answer.result ? "" : answer.result.error());
        EXPECT_EQ(answer.report.proxy.source, "manual");
        EXPECT_EQ(answer.report.proxy.proxy, c.through_proxy ? s_open : "");
        if (c.through_proxy) {
            EXPECT_GT(tunnels("open", "TCP_TUNNEL/200", before), before);
        }
    }
}

// Wine's WinHTTP does not hand a proxy's 407 to a CONNECT back to the
// caller: it fails the request with a secure channel error (12157) instead,
// where Windows answers the 407. Either way the request fails at once.
constexpr const char* k_wine_tunnel_refusal = "(os error 12157)";

TEST_F(winhttp_proxy, proxy_that_asks_for_a_sign_in_fails_at_once_with_its_name) {
    const struct {
        const std::string* proxy;
        const char* log;
        const char* scheme;
        const char* result;  // Basic is never answered
    } cases[] = {{&s_basic, "basic", "Basic", ""}, {&s_ntlm, "ntlm", "NTLM", "refused"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scheme);
        const user_settings_override settings({k_direct | k_fixed_proxy, *c.proxy, "", ""});
        const std::string url = s_fixture + "/sized?size=1";
        const int before = tunnels(c.log, "TCP_DENIED/407");
        const auto answer = get(url);
        ASSERT_FALSE(answer.result);
        EXPECT_EQ(answer.report.proxy.source, "manual");
        EXPECT_EQ(answer.report.proxy.proxy, *c.proxy);
        if (answer.result.error().ends_with(k_wine_tunnel_refusal)) {
            EXPECT_EQ(tunnels(c.log, "TCP_DENIED/407", before), before + 1);
            continue;
        }
        // Where WinHTTP hands the 407 over: Basic is refused without a
        // second try; NTLM is answered and, without an identity the proxy
        // takes, refused after it.
        EXPECT_EQ(answer.result.error(), "request to " + url + " failed: 프록시 인증 실패: " +
                                             *c.proxy + " (" + c.scheme + ")");
        EXPECT_EQ(answer.report.proxy.auth_scheme, c.scheme);
        EXPECT_EQ(answer.report.proxy.auth_result, c.result);
    }
}

TEST_F(winhttp_proxy, script_that_cannot_be_fetched_or_run_is_gone_around) {
    // Nothing listens on port 1; the broken script does not parse.
    const std::string unreachable = "http://127.0.0.1:1/none.pac";
    const std::string broken = serve_script("broken", "function FindProxyForURL( {");
    const struct {
        std::string script;
        bool fixed_proxy;
        const char* source;
    } cases[] = {
        {unreachable, false, "none"},
        {broken, false, "none"},
        {unreachable, true, "manual"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script + (c.fixed_proxy ? " and a fixed proxy" : ""));
        const user_settings_override settings(
            {k_direct | k_script | (c.fixed_proxy ? k_fixed_proxy : 0), c.fixed_proxy ? s_open : "",
             "", c.script});
        const auto answer = get(s_fixture + "/sized?size=1");
        EXPECT_TRUE(reached_fixture(answer)) << (answer.result ? "" : answer.result.error());
        EXPECT_EQ(answer.report.proxy.source, c.source);
        EXPECT_EQ(answer.report.proxy.proxy, c.fixed_proxy ? s_open : "");
        EXPECT_TRUE(answer.report.proxy.note.starts_with("configuration script " + c.script +
                                                         " not used: "))
            << answer.report.proxy.note;
    }
}

TEST_F(winhttp_proxy, proxy_of_the_options_is_named_in_the_report) {
    const auto answer = get(s_fixture + "/sized?size=1", s_open);
    EXPECT_TRUE(reached_fixture(answer)) << (answer.result ? "" : answer.result.error());
    EXPECT_EQ(answer.report.proxy.source, "option");
    EXPECT_EQ(answer.report.proxy.proxy, s_open);
}

TEST_F(winhttp_proxy, diagnosis_names_each_hosts_proxy_and_never_a_password) {
    const user_settings_override settings(
        {k_direct | k_fixed_proxy | k_script, "http=teacher:s3cret@" + s_open + ";https=" + s_open,
         "*.example.invalid", "http://teacher:s3cret@127.0.0.1:1/none.pac"});
    const auto diagnosis =
        run_connection_checks({s_fixture + "/sized?size=1", "https://update.example.invalid/"}, "",
                              std::chrono::milliseconds(20000));
    ASSERT_EQ(diagnosis.checks.size(), 2u);
    const auto& through = diagnosis.checks[0].report.proxy;
    EXPECT_EQ(through.proxy, s_open);
    EXPECT_EQ(through.source, "manual");
    EXPECT_TRUE(through.note.starts_with("configuration script http://***@127.0.0.1:1/none.pac"))
        << through.note;
    const auto& bypassed = diagnosis.checks[1].report.proxy;
    EXPECT_EQ(bypassed.proxy, "");
    EXPECT_EQ(bypassed.source, "manual");
    EXPECT_EQ(diagnosis.proxy,
              "automatic detection off; configuration script http://***@127.0.0.1:1/none.pac; "
              "proxy http=***@" +
                  s_open + ";https=" + s_open + "; bypass *.example.invalid");
    EXPECT_EQ(diagnosis.proxy.find("s3cret"), std::string::npos);
}

}  // namespace
}  // namespace brenwick::updater
