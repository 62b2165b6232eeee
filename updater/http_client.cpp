// The parts of the HTTP client that do not depend on the transport; the
// transport itself is a backend chosen by CMake (curl/ or winhttp/).
#include <charconv>

#include "updater/http_client_backend.h"

namespace brenwick::updater {

bool transfer_sink::deliver_piece(std::span<const std::uint8_t> piece) {
    if (!m_head_delivered) {
        deliver_head();
    }
    if (m_stopped) {
        return false;
    }
    if (!m_on_piece(piece)) {
        m_stopped = true;
        return false;
    }
    return true;
}

void transfer_sink::deliver_head() {
    if (!m_head_delivered) {
        m_head_delivered = true;
        m_stopped = !m_on_head(m_head);
    }
}

std::optional<std::uint64_t> parse_decimal(std::string_view value) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!value.empty() && blank(value.front())) {
        value.remove_prefix(1);
    }
    while (!value.empty() && blank(value.back())) {
        value.remove_suffix(1);
    }
    std::uint64_t number = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (value.empty() || ec != std::errc{} || end != value.data() + value.size()) {
        return std::nullopt;
    }
    return number;
}

std::string request_failure(std::string_view url, std::string_view detail) {
    return "request to " + std::string(url) + " failed: " + std::string(detail);
}

std::string proxy_auth_failure(std::string_view proxy, std::string_view schemes) {
    return "프록시 인증 실패: " + std::string(proxy) + " (" + std::string(schemes) + ")";
}

std::string seconds_text(std::chrono::milliseconds duration) {
    const auto ms = duration.count();
    std::string seconds = std::to_string(ms / 1000);
    if (ms % 1000 != 0) {
        std::string fraction = std::to_string(1000 + ms % 1000).substr(1);
        while (fraction.ends_with('0')) {
            fraction.pop_back();
        }
        seconds += "." + fraction;
    }
    return seconds;
}

std::string idle_failure(std::chrono::milliseconds idle_limit, std::string_view transport_text) {
    return "no answer for " + seconds_text(idle_limit) + " s (" + std::string(transport_text) + ")";
}

}  // namespace brenwick::updater
