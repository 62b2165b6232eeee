// The time a WinHTTP transfer may take as a whole, and what is left of it
// for each wait.
#pragma once

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <optional>

namespace brenwick::updater::winhttp {

// The end of the whole transfer, if it has one (a zero limit has none, as
// with libcurl).
class deadline {
public:
    explicit deadline(const std::optional<std::chrono::milliseconds>& limit) {
        if (limit && limit->count() > 0) {
            m_end = std::chrono::steady_clock::now() + *limit;
        }
    }

    bool passed() const { return m_end && std::chrono::steady_clock::now() >= *m_end; }

    // What is left as a WinHTTP time-out: -1 (INFINITE as a DWORD) waits
    // indefinitely; a limit gives at least 1 ms, since 0 would wait forever
    // too.
    int remaining_ms() const {
        if (!m_end) {
            return -1;
        }
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(*m_end - std::chrono::steady_clock::now());
        return static_cast<int>(std::clamp<std::int64_t>(left.count(), 1, INT_MAX));
    }

private:
    std::optional<std::chrono::steady_clock::time_point> m_end;
};

// How long one wait may take: what is left of the whole transfer's time,
// and never more than the idle limit (WinHTTP's own defaults are a minute
// or more per wait, and a time limit of none would make them infinite).
inline int wait_ms(const deadline& end, std::chrono::milliseconds idle_limit) {
    const int idle = static_cast<int>(std::clamp<std::int64_t>(idle_limit.count(), 1, INT_MAX));
    const int left = end.remaining_ms();
    return left < 0 ? idle : std::min(left, idle);
}

}  // namespace brenwick::updater::winhttp
