/*
 * Fills a buffer with random bytes from the kernel, looping because getrandom may deliver fewer
 * than asked or be interrupted by a signal; an empty buffer succeeds without a call.
 */
#include "platform/random_bytes.h"

#include <sys/random.h>

#include <cerrno>

#include "common/os_error.h"

namespace brenwick::platform {

std::expected<void, std::string> fill_random(std::span<std::uint8_t> out) {
    std::size_t filled = 0;
    while (filled < out.size()) {
        const ssize_t n = ::getrandom(out.data() + filled, out.size() - filled, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::unexpected("getrandom: " + last_os_error_text());
        filled += static_cast<std::size_t>(n);
    }
    return {};
}

}  // namespace brenwick::platform
