// What the HTTP client's backends (curl/ on Linux, winhttp/ on Windows)
// share: the order in which one transfer hands its head and body to the
// caller, the reading of a decimal header value and the failure text.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "updater/http_client.h"

namespace brenwick::updater {

// Hands one transfer's head and body to the caller's handlers: the head
// exactly once, before the first body piece (or at the end for an empty
// body), and nothing more once the head handler asked to stop.
class transfer_sink {
public:
    transfer_sink(const head_handler& on_head, const piece_handler& on_piece)
        : m_on_head(on_head), m_on_piece(on_piece) {}

    // The final response's head, filled in by the backend until delivered.
    http_head& head() { return m_head; }

    // Delivers the head first if no piece did yet, then the piece. False
    // when the head handler asked to stop (the piece is then dropped) or
    // the piece handler did.
    bool deliver_piece(std::span<const std::uint8_t> piece);

    // Delivers the head unless that happened already: before the body is
    // read, or at the end of an empty one.
    void deliver_head();

    // Whether a handler asked to stop.
    bool stopped() const { return m_stopped; }

private:
    const head_handler& m_on_head;
    const piece_handler& m_on_piece;
    http_head m_head;
    bool m_head_delivered = false;
    bool m_stopped = false;
};

// A header value or status code as a number: decimal digits only, blanks
// around them ignored. Anything else (a sign, a list, an overflow) gives none.
std::optional<std::uint64_t> parse_decimal(std::string_view value);

// "request to <url> failed: <detail>", the text of every transport failure.
std::string request_failure(std::string_view url, std::string_view detail);

// The detail of a request that the proxy still refused after its sign-in
// (or that asked for a sign-in no one may answer): "프록시 인증 실패:
// <proxy> (<schemes>)", `schemes` the ones the proxy offered.
std::string proxy_auth_failure(std::string_view proxy, std::string_view schemes);

// A duration as seconds with up to three decimals and no trailing zeros:
// "1.5", "60", "0.25".
std::string seconds_text(std::chrono::milliseconds duration);

// The detail of a transfer that the idle limit ended: "no answer for 1.5 s
// (<the transport's text>)".
std::string idle_failure(std::chrono::milliseconds idle_limit, std::string_view transport_text);

}  // namespace brenwick::updater
