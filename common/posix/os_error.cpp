#include "common/os_error.h"

#include <cerrno>
#include <cstring>

namespace brenwick {

std::string os_error_text(int code) {
    // strerror_r's GNU form returns the message, possibly not in the buffer.
    char buffer[256] = {};
    const char* message = strerror_r(code, buffer, sizeof buffer);
    return std::string(message) + " (os error " + std::to_string(code) + ")";
}

std::string os_error_text(const std::error_code& ec) {
    if (ec.category() == std::system_category() || ec.category() == std::generic_category()) {
        return os_error_text(ec.value());
    }
    return ec.message() + " (os error " + std::to_string(ec.value()) + ")";
}

std::string last_os_error_text() {
    return os_error_text(errno);
}

}  // namespace brenwick
