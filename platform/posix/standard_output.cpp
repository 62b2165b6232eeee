#include "platform/standard_output.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace brenwick::platform {

void prepare_standard_streams() {
    // A closed standard output must not end the program; log writes are
    // dropped instead. Children get the default back (platform/process.h).
    std::signal(SIGPIPE, SIG_IGN);
}

void attach_parent_console() {}

bool write_standard_output(std::string_view bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace brenwick::platform
