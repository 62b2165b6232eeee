// The single-instance frame reader on a real socket: the input arrives as
// the peer's bytes, then the peer closes. The reader returns a message
// exactly when a whole frame within the size limit is there, and the
// message's frame is the input's first bytes.
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/posix/single_instance_frame.h"

namespace {

std::uint32_t u32_at(const std::uint8_t* in) {
    return static_cast<std::uint32_t>(in[0]) | static_cast<std::uint32_t>(in[1]) << 8 |
           static_cast<std::uint32_t>(in[2]) << 16 | static_cast<std::uint32_t>(in[3]) << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brenwick;
    using namespace brenwick::platform;
    // A socket buffer holds far more than this; longer inputs add nothing.
    if (size > 64 * 1024)
        return 0;
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
        std::perror("socketpair");
        std::abort();
    }
    std::size_t sent = 0;
    while (sent < size) {
        const auto n = ::send(fds[1], data + sent, size - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            std::perror("send");
            std::abort();
        }
        sent += static_cast<std::size_t>(n);
    }
    ::close(fds[1]);
    const auto message =
        read_instance_frame(fds[0], std::chrono::steady_clock::now() + std::chrono::seconds(5));
    ::close(fds[0]);

    const bool whole =
        size >= 8 && u32_at(data + 4) <= k_max_instance_frame_bytes && size - 8 >= u32_at(data + 4);
    if (whole != message.has_value())
        fuzz::fail(whole ? "a whole frame was refused" : "a partial frame was read",
                   fuzz::as_text(data, size));
    if (message) {
        const auto frame = encode_instance_frame(*message);
        if (!frame || fuzz::as_text(data, size).substr(0, frame->size()) != *frame)
            fuzz::fail("the message's frame is not the input's start", fuzz::as_text(data, size));
    }
    return 0;
}
