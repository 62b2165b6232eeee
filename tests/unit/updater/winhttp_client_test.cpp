// The WinHTTP client (Windows build only) against the HTTPS fixture
// (tools/https_fixture), which runs on the build machine beside Wine. The
// runner starts the fixture, adds its authority to the user's Root store
// (trust_root.exe) and names them here:
//   BRENWICK_HTTPS_FIXTURE_URL            https://localhost:PORT, trusted
//   BRENWICK_HTTPS_FIXTURE_UNTRUSTED_URL  the same routes under an authority
//                                         nobody trusts
//   BRENWICK_HTTPS_FIXTURE_CA             the trusted authority's PEM file
// Without them every case is skipped.
#include <gtest/gtest.h>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <wincrypt.h>

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <vector>

#include "common/handle.h"
#include "platform/utf8_path.h"
#include "platform/win32/wide_text.h"
#include "updater/config.h"
#include "updater/http_client.h"

namespace brenwick::updater {
namespace {

using json = nlohmann::json;

std::string environment(const wchar_t* name) {
    return platform::utf8_from_wide(
        platform::wide_text_from_call([name](wchar_t* buffer, DWORD size) {
            return ::GetEnvironmentVariableW(name, buffer, size);
        }));
}

void close_store(void* store) {
    ::CertCloseStore(store, 0);
}
void free_certificate(const CERT_CONTEXT* certificate) {
    ::CertFreeCertificateContext(certificate);
}

// Whether the PEM certificate in `file` is in the current user's Root store.
bool is_trusted_root(const std::string& file) {
    std::ifstream in(platform::path_from_utf8(file), std::ios::binary);
    const std::string pem{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Base64 text is longer than the bytes it encodes, so a buffer of the text's length is large
    // enough. The call then sets `size` to the number of bytes really written.
    std::vector<BYTE> der(pem.size());
    auto size = static_cast<DWORD>(der.size());
    if (pem.empty() ||
        !::CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()),
                                CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr, nullptr)) {
        return false;
    }
    handle<const CERT_CONTEXT, free_certificate> wanted(
        ::CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), size));
    handle<void, close_store> store(
        ::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root"));
    if (!wanted || !store) {
        return false;
    }
    // CERT_FIND_EXISTING looks for this very certificate, so another authority with the same
    // subject name does not count as a match.
    handle<const CERT_CONTEXT, free_certificate> found(::CertFindCertificateInStore(
        store.get(), X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, wanted.get(), nullptr));
    return static_cast<bool>(found);
}

// What one request handed to its handlers.
struct response {
    // What http_get returned: the head on success, otherwise the error text.
    std::expected<http_head, std::string> result;
    // Each call of the head handler adds one, so a test can tell no head from one head or several.
    std::vector<http_head> heads;
    // Calls of the body handler, which shows whether the body was streamed or handed over whole.
    std::size_t pieces = 0;
    std::string body;
};

// Byte i of the fixture's generated bodies.
std::string pattern(std::size_t size) {
    std::string out(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        // Byte 250 is 250 and byte 251 starts again at 0. As 251 does not divide the usual buffer
        // sizes, a lost or repeated block shifts the pattern and shows: 4096 bytes move it by 80.
        out[i] = static_cast<char>(i % 251);
    }
    return out;
}

// The settings are read once for the suite and shared by its cases. A missing setting or an
// untrusted authority leaves a reason in s_skip, and SetUp turns that into a skip of each case.
class winhttp_client : public testing::Test {
protected:
    static void SetUpTestSuite() {
        s_url = environment(L"BRENWICK_HTTPS_FIXTURE_URL");
        s_untrusted_url = environment(L"BRENWICK_HTTPS_FIXTURE_UNTRUSTED_URL");
        const std::string ca = environment(L"BRENWICK_HTTPS_FIXTURE_CA");
        if (s_url.empty() || s_untrusted_url.empty() || ca.empty()) {
            s_skip =
                "the HTTPS fixture is not running: set BRENWICK_HTTPS_FIXTURE_URL, "
                "BRENWICK_HTTPS_FIXTURE_UNTRUSTED_URL and BRENWICK_HTTPS_FIXTURE_CA "
                "(tools/https_fixture)";
        } else if (!is_trusted_root(ca)) {
            s_skip = "the fixture's authority " + ca +
                     " is not in the user's Root store: run trust_root.exe on it first";
        }
    }

    void SetUp() override {
        if (!s_skip.empty()) {
            GTEST_SKIP() << s_skip;
        }
    }

    // Runs one request and gathers what its handlers were given. With `keep_going` false the head
    // handler asks to stop before the body; the body handler never asks to stop.
    static response get(const std::string& url, const http_options& options = {},
                        bool keep_going = true) {
        // The empty error only fills the field until http_get's answer replaces it.
        response out{std::unexpected(std::string()), {}, 0, {}};
        out.result = http_get(
            url, options,
            [&](const http_head& head) {
                out.heads.push_back(head);
                return keep_going;
            },
            [&](std::span<const std::uint8_t> piece) {
                ++out.pieces;
                out.body.append(piece.begin(), piece.end());
                return true;
            });
        return out;
    }

    // The request headers the fixture's /headers route saw.
    static json echoed_headers(const header_list& headers) {
        const auto answer = get(s_url + "/headers", {headers, std::nullopt, std::nullopt, {}});
        if (!answer.result) {
            // The function returns a value, so the fatal ASSERT macros cannot be used here. The
            // empty object makes the caller's lookups yield null, which then fails its comparisons
            // too.
            ADD_FAILURE() << answer.result.error();
            return json::object();
        }
        return json::parse(answer.body);
    }

    inline static std::string s_url;
    inline static std::string s_untrusted_url;
    inline static std::string s_skip;
};

TEST_F(winhttp_client, streams_the_body_after_one_head) {
    // Large bodies take more than one read; a slow one is handed over as it
    // arrives, not once a read's buffer is full.
    const struct {
        const char* route;
        std::size_t size;
        // Left empty where the answer is expected to announce no length, which is different from
        // an announced length of 0.
        std::optional<std::uint64_t> content_length;
        bool in_pieces;
    } cases[] = {{"/bytes?size=300000", 300000, std::nullopt, true},
                 {"/sized?size=300000", 300000, 300000, true},
                 {"/trickle?ms=500", 11, std::nullopt, true},
                 {"/sized?size=0", 0, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.route);
        const auto answer = get(s_url + c.route);
        ASSERT_TRUE(answer.result) << answer.result.error();
        // Fatal, because the lines below read heads[0].
        ASSERT_EQ(answer.heads.size(), 1u);
        EXPECT_EQ(answer.heads[0].status, 200);
        EXPECT_EQ(answer.heads[0].reason, "OK");
        EXPECT_EQ(answer.heads[0].content_length, c.content_length);
        EXPECT_EQ(answer.result->status, 200);
        // Compared inside EXPECT_TRUE so that a mismatch reports only the size, not two bodies of
        // up to 300000 bytes.
        EXPECT_TRUE(answer.body == pattern(c.size)) << "body of " << answer.body.size() << " bytes";
        // The empty body must give at most one piece, the others at least two.
        EXPECT_EQ(answer.pieces > 1, c.in_pieces) << answer.pieces << " pieces";
    }
}

// A 404 or 503 is a completed request: the result holds a value, and the head handler is called as
// for a 200.
TEST_F(winhttp_client, error_status_is_an_answer_with_its_text) {
    const std::pair<const char*, const char*> cases[] = {
        {"/status?code=404", "404 Not Found"}, {"/status?code=503", "503 Service Unavailable"}};
    for (const auto& [route, text] : cases) {
        const auto answer = get(s_url + route);
        ASSERT_TRUE(answer.result) << answer.result.error();
        ASSERT_EQ(answer.heads.size(), 1u);
        EXPECT_EQ(status_text(*answer.result), text);
        EXPECT_EQ(std::to_string(answer.result->status) + " " + answer.result->reason, text);
    }
}

TEST_F(winhttp_client, head_handler_stops_the_transfer_without_error) {
    // The false makes the head handler decline the body. The call still succeeds with the head,
    // and no piece is delivered.
    const auto answer = get(s_url + "/sized?size=1000000", {}, false);
    ASSERT_TRUE(answer.result) << answer.result.error();
    EXPECT_EQ(answer.result->status, 200);
    EXPECT_EQ(answer.heads.size(), 1u);
    EXPECT_EQ(answer.pieces, 0u);
}

TEST_F(winhttp_client, redirects_only_from_https_to_https) {
    const auto followed = get(s_url + "/redirect?to=https");
    ASSERT_TRUE(followed.result) << followed.result.error();
    EXPECT_EQ(followed.result->status, 200);
    // The body is that of the redirect's target, so the redirect was really followed and not just
    // reported as a success.
    EXPECT_TRUE(followed.body == pattern(16));

    const auto refused = get(s_url + "/redirect?to=http");
    ASSERT_FALSE(refused.result);
    // The error names the address the caller asked for, not the one it was redirected to.
    EXPECT_TRUE(
        refused.result.error().starts_with("request to " + s_url + "/redirect?to=http failed: "))
        << refused.result.error();
    // The redirect answer itself is not shown to the head handler either.
    EXPECT_TRUE(refused.heads.empty());
}

TEST_F(winhttp_client, time_limit_covers_the_whole_transfer) {
    // A late head, and a body whose every byte comes in time but whose
    // whole takes too long.
    for (const char* route : {"/delay?ms=5000", "/trickle?ms=5000"}) {
        SCOPED_TRACE(route);
        // The 600 ms limit is far below the 5000 ms both routes are asked to take, so a slow
        // machine does not change the outcome.
        const auto answer =
            get(s_url + route, {{}, std::chrono::milliseconds(600), std::nullopt, {}});
        ASSERT_FALSE(answer.result);
        EXPECT_TRUE(answer.result.error().starts_with("request to " + s_url + route + " failed: "));
        // 12002 is WinHTTP's timeout error, so the request ended by the limit and not through some
        // other failure.
        EXPECT_TRUE(answer.result.error().ends_with("(os error 12002)")) << answer.result.error();
    }
}

TEST_F(winhttp_client, idle_limit_ends_a_transfer_without_progress_even_without_a_time_limit) {
    http_options idle;
    // The overall time limit stays at its default here, so the idle limit is what ends the first
    // request. The message gives it in seconds: 600 ms becomes "0.6 s".
    idle.idle_limit = std::chrono::milliseconds(600);
    // A head that does not come ends the request...
    const auto late = get(s_url + "/delay?ms=5000", idle);
    ASSERT_FALSE(late.result);
    EXPECT_TRUE(late.result.error().starts_with("request to " + s_url +
                                                "/delay?ms=5000 failed: no answer for 0.6 s ("))
        << late.result.error();
    // ... a slow body whose every byte comes in time does not.
    const auto slow = get(s_url + "/trickle?ms=1500", idle);
    ASSERT_TRUE(slow.result) << slow.result.error();
}

TEST_F(winhttp_client, untrusted_authority_is_refused) {
    const auto answer = get(s_untrusted_url + "/sized?size=1");
    ASSERT_FALSE(answer.result);
    EXPECT_TRUE(answer.result.error().starts_with("request to ")) << answer.result.error();
    // No head was handed over, so the refusal came before the caller saw anything of the answer.
    EXPECT_TRUE(answer.heads.empty());
}

TEST_F(winhttp_client, sends_the_callers_headers_as_given) {
    // The route answers with lower-case names, each with an array of its values. That shows
    // whether a header was sent twice, merged into "1, 2" or joined by a default of the client's
    // own.
    const auto seen = echoed_headers({{"X-Custom", "a value"},
                                      {"Accept", "application/json"},
                                      {"X-Twice", "1"},
                                      {"X-Twice", "2"}});
    EXPECT_EQ(seen.value("x-custom", json()), json::array({"a value"}));
    EXPECT_EQ(seen.value("accept", json()), json::array({"application/json"}));
    EXPECT_EQ(seen.value("x-twice", json()), json::array({"1", "2"}));
}

TEST_F(winhttp_client, sends_the_updater_user_agent_unless_replaced) {
    EXPECT_EQ(echoed_headers({}).value("user-agent", json()),
              json::array({std::string(user_agent())}));
    // An array of exactly one value proves that the caller's header replaces the default and is
    // not sent beside it.
    EXPECT_EQ(echoed_headers({{"User-Agent", "other/2"}}).value("user-agent", json()),
              json::array({"other/2"}));
}

// An empty proxy text connects directly. A proxy that cannot be used must fail the request, with
// no quiet fallback to a direct connection.
TEST_F(winhttp_client, proxy_setting_is_followed) {
    // Nothing listens on port 1, so a request that reaches the server went
    // around the proxy.
    const struct {
        const char* proxy;
        bool reaches_server;
    } cases[] = {{"", true},
                 {"127.0.0.1:1", false},
                 {"http://127.0.0.1:1", false},
                 {"socks5://127.0.0.1:1080", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.proxy);
        const auto answer = get(s_url + "/sized?size=1", {{}, std::nullopt, c.proxy, {}});
        EXPECT_EQ(answer.result.has_value(), c.reaches_server)
            << (answer.result ? "" : answer.result.error());
    }
}

}  // namespace
}  // namespace brenwick::updater
