// The Linux HTTP client through a real proxy (Debian's squid, started by
// the test on a free port with its own configuration and logs) that asks
// for a sign-in: NTLM through squid's fake helper, which lets any NTLM
// handshake pass and so shows what libcurl sends, and Basic against a
// password file, with and without the right credentials.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/unit/updater/network_fixture.h"
#include "tests/unit/updater/support/commands.h"
#include "updater/http_client.h"

extern char** environ;

namespace brenwick::test {
namespace {

constexpr const char* k_squid = "/usr/sbin/squid";

// One squid in the foreground (-N), ended with the object.
class squid_proxy {
public:
    squid_proxy(const std::filesystem::path& folder, const std::string& auth_lines)
        : m_port(unused_port()) {
        // Squid drops root for its helpers and logs: they must reach the folder.
        std::filesystem::permissions(folder, std::filesystem::perms::all);
        const auto conf = folder / "squid.conf";
        std::ofstream(conf) << "http_port 127.0.0.1:" << m_port << "\n"
                            << "pid_filename " << (folder / "squid.pid").string() << "\n"
                            << "cache_log " << (folder / "cache.log").string() << "\n"
                            << "access_log " << (folder / "access.log").string() << "\n"
                            << "cache_store_log none\nnetdb_filename none\npinger_enable off\n"
                            << "cache deny all\nshutdown_lifetime 0 seconds\n"
                            << "coredump_dir " << folder.string() << "\n"
                            << (geteuid() == 0 ? "cache_effective_user nobody\n" : "") << auth_lines
                            << "acl signed_in proxy_auth REQUIRED\n"
                            << "http_access allow signed_in\nhttp_access deny all\n";
        const std::string conf_text = conf.string();
        char* argv[] = {const_cast<char*>(k_squid), const_cast<char*>("-N"),
                        const_cast<char*>("-f"), const_cast<char*>(conf_text.c_str()), nullptr};
        if (posix_spawn(&m_pid, k_squid, nullptr, nullptr, argv, environ) != 0)
            throw std::runtime_error("could not start squid");
        wait_until_listening();
    }
    ~squid_proxy() {
        kill(m_pid, SIGTERM);
        int status = 0;
        for (int i = 0; i < 100 && waitpid(m_pid, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (waitpid(m_pid, &status, WNOHANG) == 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, &status, 0);
        }
    }
    squid_proxy(const squid_proxy&) = delete;
    squid_proxy& operator=(const squid_proxy&) = delete;

    std::string address(const std::string& credentials = {}) const {
        return "http://" + (credentials.empty() ? "" : credentials + "@") +
               "127.0.0.1:" + std::to_string(m_port);
    }
    std::string shown() const { return "127.0.0.1:" + std::to_string(m_port); }

private:
    void wait_until_listening() const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            const int s = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in where{};
            where.sin_family = AF_INET;
            where.sin_port = htons(static_cast<std::uint16_t>(m_port));
            where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            const bool up = connect(s, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0;
            close(s);
            if (up)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        throw std::runtime_error("squid did not listen within 30 s");
    }

    int m_port;
    pid_t m_pid = 0;
};

// "teacher:<apr1 hash of right>" as htpasswd writes it, made by openssl.
std::string password_line() {
    std::FILE* out = popen("openssl passwd -apr1 right", "r");
    if (!out)
        throw std::runtime_error("could not run openssl");
    char hash[256] = {};
    const bool read = std::fgets(hash, sizeof hash, out) != nullptr;
    pclose(out);
    if (!read)
        throw std::runtime_error("openssl passwd gave nothing");
    return std::string("teacher:") + hash;
}

struct sign_in_case {
    const char* name;
    bool basic;               // squid asks Basic (else NTLM)
    const char* credentials;  // in the proxy address; empty: the user's identity
    bool passes;
    const char* scheme;  // the report's
    const char* result;  // the report's
};

class proxy_sign_in : public network_test, public testing::WithParamInterface<sign_in_case> {};

TEST_P(proxy_sign_in, answers_or_fails_with_the_schemes_asked) {
    if (!std::filesystem::exists(k_squid))
        GTEST_SKIP() << "squid is not installed (scripts/setup.sh installs it)";
    const auto& c = GetParam();
    std::string auth =
        "auth_param ntlm program /usr/lib/squid/ntlm_fake_auth\n"
        "auth_param ntlm children 2\n";
    if (c.basic) {
        const auto passwords = folder().write("passwords", password_line());
        std::filesystem::permissions(passwords, std::filesystem::perms::owner_read |
                                                    std::filesystem::perms::group_read |
                                                    std::filesystem::perms::others_read);
        auth = "auth_param basic program /usr/lib/squid/basic_ncsa_auth " + passwords.string() +
               "\nauth_param basic realm school\nauth_param basic children 2\n";
    }
    squid_proxy proxy(folder().path(), auth);
    server().on("/update.json", [](const httplib::Request&, httplib::Response& response) {
        serve_json(response, "{}");
    });

    updater::connection_report report;
    updater::http_options options;
    options.extra_ca_file = s_tls.ca_certificate.string();
    options.proxy = proxy.address(c.credentials);
    options.report = &report;
    std::string body;
    auto head = updater::http_get(
        server().url("/update.json"), options, [](const updater::http_head&) { return true; },
        [&](std::span<const std::uint8_t> piece) {
            body.append(piece.begin(), piece.end());
            return true;
        });

    EXPECT_EQ(report.proxy.proxy, proxy.shown());
    EXPECT_EQ(report.proxy.source, "option");
    EXPECT_EQ(report.proxy.auth_scheme, c.scheme);
    EXPECT_EQ(report.proxy.auth_result, c.result);
    if (c.passes) {
        ASSERT_TRUE(head) << head.error();
        EXPECT_EQ(head->status, 200);
        EXPECT_EQ(body, "{}");
    } else {
        ASSERT_FALSE(head);
        EXPECT_EQ(head.error(), "request to " + server().url("/update.json") +
                                    " failed: 프록시 인증 실패: " + proxy.shown() + " (" +
                                    c.scheme + ")");
        EXPECT_EQ(head.error().find("right"), std::string::npos);
        EXPECT_TRUE(server().requests().empty());
    }
}

// NTLM with the user's identity: libcurl answers the fake helper's
// challenge with an empty user name and domain, its own workstation name
// and responses made from an empty password, which the helper lets pass.
INSTANTIATE_TEST_SUITE_P(
    squid, proxy_sign_in,
    testing::Values(sign_in_case{"ntlm_with_the_users_identity", false, "", true, "NTLM", "passed"},
                    sign_in_case{"basic_without_credentials", true, "", false, "Basic", ""},
                    sign_in_case{"basic_with_the_right_password", true, "teacher:right", true,
                                 "Basic", "passed"},
                    sign_in_case{"basic_with_a_wrong_password", true, "teacher:wrong", false,
                                 "Basic", "refused"}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

}  // namespace
}  // namespace brenwick::test
