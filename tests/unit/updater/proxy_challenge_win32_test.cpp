// The answer to a proxy's 407 with WinHTTP's own calls, against a stand-in
// proxy in this process that asks for a sign-in with the schemes a case
// names. Wine hands no 407 to a CONNECT back (winhttp_proxy_win32_test.cpp),
// and sends a plain http request to a proxy without its host, which squid
// refuses before it asks for a sign-in; the stand-in asks whatever comes.
#include <gtest/gtest.h>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>
// windows.h after winsock2.h, winhttp.h after windows.h.
#include <windows.h>
#include <winhttp.h>

#include <string>
#include <thread>
#include <vector>

#include "common/handle.h"
#include "updater/winhttp/proxy_choice.h"

namespace brenwick::updater::winhttp {
namespace {

void close_internet(HINTERNET value) {
    ::WinHttpCloseHandle(value);
}
using internet_handle = handle<void, close_internet>;

// Answers every request on one connection with a 407 that offers
// `schemes` (one Proxy-Authenticate header each), and keeps the requests'
// heads.
class asking_proxy {
public:
    explicit asking_proxy(std::vector<std::string> schemes) : m_schemes(std::move(schemes)) {
        WSADATA data{};
        ::WSAStartup(MAKEWORD(2, 2), &data);
        m_listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int size = sizeof address;
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), size);
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size);
        m_port = ntohs(address.sin_port);
        ::listen(m_listener, 4);
        m_thread = std::thread([this] { serve(); });
    }
    ~asking_proxy() {
        stop();
        ::WSACleanup();
    }
    asking_proxy(const asking_proxy&) = delete;
    asking_proxy& operator=(const asking_proxy&) = delete;

    std::wstring address() const { return L"127.0.0.1:" + std::to_wstring(m_port); }
    // Stops serving and answers the heads of every request it answered.
    const std::vector<std::string>& stop() {
        if (m_thread.joinable()) {
            ::closesocket(m_listener);
            m_thread.join();
        }
        return m_heads;
    }

private:
    void serve() {
        for (;;) {
            const SOCKET client = ::accept(m_listener, nullptr, nullptr);
            if (client == INVALID_SOCKET)
                return;
            for (std::string head; read_head(client, head); head.clear()) {
                m_heads.push_back(head);
                std::string answer = "HTTP/1.1 407 Proxy Authentication Required\r\n";
                for (const auto& scheme : m_schemes)
                    answer += "Proxy-Authenticate: " + scheme + "\r\n";
                answer += "Content-Length: 0\r\n\r\n";
                ::send(client, answer.data(), static_cast<int>(answer.size()), 0);
            }
            ::closesocket(client);
        }
    }

    static bool read_head(SOCKET client, std::string& head) {
        char c = 0;
        while (head.find("\r\n\r\n") == std::string::npos) {
            if (::recv(client, &c, 1, 0) != 1)
                return false;
            head.push_back(c);
        }
        return true;
    }

    std::vector<std::string> m_schemes;
    SOCKET m_listener = INVALID_SOCKET;
    unsigned short m_port = 0;
    std::thread m_thread;
    std::vector<std::string> m_heads;
};

DWORD send_for_status(HINTERNET request) {
    if (!::WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0,
                              0, 0) ||
        !::WinHttpReceiveResponse(request, nullptr)) {
        return 0;
    }
    DWORD status = 0;
    DWORD size = sizeof status;
    ::WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                          WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
    return status;
}

TEST(proxy_challenge, is_answered_with_the_users_identity_for_negotiate_or_ntlm_only) {
    const struct {
        std::vector<std::string> asked;
        const char* offered;
        const char* scheme;
        bool answered;
    } cases[] = {
        {{"NTLM"}, "NTLM", "NTLM", true},
        {{"Negotiate", "NTLM", "Basic realm=\"school\""},
         "Negotiate, NTLM, Basic",
         "Negotiate",
         true},
        {{"Basic realm=\"school\""}, "Basic", "Basic", false},
        {{"Digest realm=\"school\", nonce=\"1\""}, "Digest", "Digest", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offered);
        asking_proxy proxy(c.asked);
        {
            internet_handle session(::WinHttpOpen(L"brenwick-test", WINHTTP_ACCESS_TYPE_NAMED_PROXY,
                                                  proxy.address().c_str(), WINHTTP_NO_PROXY_BYPASS,
                                                  0));
            internet_handle connection(
                ::WinHttpConnect(session.get(), L"update.example.invalid", 80, 0));
            internet_handle request(
                ::WinHttpOpenRequest(connection.get(), L"GET", L"/manifest.json", nullptr,
                                     WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, 0));
            ASSERT_TRUE(request);
            ASSERT_EQ(send_for_status(request.get()), 407u) << ::GetLastError();
            const auto challenge = answer_proxy_challenge(request.get());
            EXPECT_EQ(challenge.offered, c.offered);
            EXPECT_EQ(challenge.scheme, c.scheme);
            EXPECT_EQ(challenge.answered, c.answered);
            // What the answer sent, as far as this system signs in: Wine's
            // NTLM and Negotiate need Samba's ntlm_auth for the user's
            // identity, and fail the request without it.
            if (challenge.answered) {
                const DWORD status = send_for_status(request.get());
                RecordProperty(std::string("resent_status_") + c.scheme, std::to_string(status));
            }
        }
        // Nothing ever carries a password: no Basic answer is made.
        const auto& heads = proxy.stop();
        if (c.answered) {
            const bool carried =
                heads.size() > 1 && heads.back().find("Proxy-Authorization: " +
                                                      std::string(c.scheme)) != std::string::npos;
            RecordProperty(std::string("answer_sent_") + c.scheme, carried ? "yes" : "no");
        }
        for (const auto& head : heads) {
            EXPECT_EQ(head.find("Proxy-Authorization: Basic"), std::string::npos) << head;
        }
        if (!c.answered) {
            EXPECT_EQ(heads.size(), 1u);
        }
    }
}

}  // namespace
}  // namespace brenwick::updater::winhttp
