// Single instance on POSIX.
//
// The running instance holds an exclusive flock() on <folder>/<id>-sim for
// its whole life and listens on the Unix-domain socket <folder>/<id>-siw.
// A later launch that finds the lock taken connects to the socket, sends
// one frame (mark, little-endian u32; length, little-endian u32; bytes) and
// waits for a one-byte answer, which the running instance writes only after
// its main thread has handled the message.
//
// Crashes: the kernel drops the flock with the last descriptor, so a killed
// instance never blocks the next launch; the next primary removes the
// socket file it left behind before binding its own.
//
// Safety: the folder is the per-user runtime folder (or a private 0700
// folder we own under the temporary folder), both ends check the peer's uid
// with SO_PEERCRED, frames are bounded in size and in time, and every
// descriptor is close-on-exec so no child keeps the lock alive.
//
// Races: the lock is taken before the socket is bound, and at the end the
// socket is removed (and its backlog closed) before the lock is freed. A
// later launch that finds the lock held but no socket to reach, or sees its
// connection closed unanswered, is looking at a running instance that is
// starting or going away; it tries the lock and the socket again in turn,
// so it either hands over once the socket is there or takes the freed lock
// itself. Two first launches at the same moment thus give one running
// instance that receives the other's arguments.
//
// A later launch that gets no answer within the answer timeout (the running
// instance is stuck, or held the lock that long without listening) runs on
// as an independent instance instead of hanging or dropping its arguments;
// the running instance may still act on the message later.
#include "platform/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

#include "common/os_error.h"
#include "platform/posix/single_instance_frame.h"
#include "platform/posix/unique_fd.h"
#include "platform/private_folder.h"
#include "platform/single_instance_retry.h"

namespace brenwick::platform {
namespace {

using steady = std::chrono::steady_clock;

// How long the running instance gives a connected peer to send its frame.
constexpr std::chrono::milliseconds k_frame_read_timeout{5000};
constexpr std::size_t k_header_bytes = 8;

std::string os_failure(std::string_view what) {
    return std::string(what) + ": " + last_os_error_text();
}

// Waits until `fd` is ready for `events`; false at the deadline or on error.
bool wait_ready(int fd, short events, steady::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - steady::now());
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

bool send_all(int fd, std::string_view bytes, steady::time_point deadline) {
    while (!bytes.empty()) {
        if (!wait_ready(fd, POLLOUT, deadline))
            return false;
        // MSG_NOSIGNAL: a peer that went away must not kill us with SIGPIPE.
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Reads exactly `size` bytes; false on end of stream, error or deadline.
bool recv_exact(int fd, char* out, std::size_t size, steady::time_point deadline) {
    while (size > 0) {
        if (!wait_ready(fd, POLLIN, deadline))
            return false;
        const ssize_t n = ::recv(fd, out, size, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return false;
        out += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool peer_is_same_user(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
}

void put_u32(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((value >> shift) & 0xFF);
}

std::uint32_t get_u32(const char* in) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(in[i]);
    return value;
}

std::expected<sockaddr_un, std::string> socket_address(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string& text = path.native();
    // The whole path or none: a cut one would name another file.
    if (text.size() >= sizeof address.sun_path) {
        return std::unexpected("socket path too long for a Unix socket (" +
                               std::to_string(text.size()) + " bytes, at most " +
                               std::to_string(sizeof address.sun_path - 1) + "): " + text);
    }
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return address;
}

std::expected<unique_fd, std::string> listen_at(const std::filesystem::path& path) {
    const auto address = socket_address(path);
    if (!address)
        return std::unexpected(address.error());
    unique_fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd)
        return std::unexpected(os_failure("socket"));
    // Only a primary gets here, so a file at the path is left by a crashed one.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return std::unexpected(os_failure("unlink"));
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
        return std::unexpected(os_failure("bind"));
    }
    if (::listen(fd.get(), 16) != 0)
        return std::unexpected(os_failure("listen"));
    return fd;
}

// Reads one frame from an accepted connection; nothing when it is
// malformed, too large or too slow.
std::optional<instance_message> read_frame(int fd) {
    return read_instance_frame(fd, steady::now() + k_frame_read_timeout);
}

class posix_primary final : public single_instance_primary {
public:
    posix_primary(unique_fd lock, std::filesystem::path socket_path, unique_fd listener)
        : m_lock(std::move(lock)),
          m_socket_path(std::move(socket_path)),
          m_listener(std::move(listener)) {}

    ~posix_primary() override {
        stop_listening();
        // The lock goes last (with m_lock), after the socket is gone.
    }

    void stop_listening() override {
        if (m_thread.joinable()) {
            const char stop = 1;
            (void)!::write(m_wake_write.get(), &stop, 1);
            m_thread.join();
        }
        if (m_listener) {
            // Peers still in the backlog see the connection closed unanswered.
            ::unlink(m_socket_path.c_str());
            m_listener.reset();
        }
    }

    std::expected<void, std::string> start_listening(message_receiver receiver) override {
        if (!m_listener)
            return std::unexpected("no socket to listen on");
        if (m_thread.joinable())
            return std::unexpected("already listening");
        std::array<int, 2> pipe_fds{};
        if (::pipe2(pipe_fds.data(), O_CLOEXEC) != 0)
            return std::unexpected(os_failure("pipe"));
        m_wake_read.reset(pipe_fds[0]);
        m_wake_write.reset(pipe_fds[1]);
        try {
            m_thread =
                std::thread([this, receiver = std::move(receiver)] { listen_loop(receiver); });
        } catch (const std::system_error& error) {
            return std::unexpected(std::string("thread: ") + error.what());
        }
        return {};
    }

private:
    void listen_loop(const message_receiver& receiver) const {
        for (;;) {
            std::array<pollfd, 2> fds{
                {{m_listener.get(), POLLIN, 0}, {m_wake_read.get(), POLLIN, 0}}};
            if (::poll(fds.data(), fds.size(), -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (fds[1].revents != 0)
                return;
            unique_fd connection(::accept4(m_listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (!connection) {
                // Out of descriptors and the like: don't spin on the pending peer.
                if (errno != EINTR && errno != ECONNABORTED && errno != EAGAIN)
                    pause_briefly();
                continue;
            }
            serve(std::move(connection), receiver);
        }
    }

    static void serve(unique_fd connection, const message_receiver& receiver) {
        // Another user could reach the socket only through a mistake in the
        // folder's rights; their arguments would reach the page, so refuse.
        if (!peer_is_same_user(connection.get()))
            return;
        auto message = read_frame(connection.get());
        if (!message)
            return;
        auto shared = std::make_shared<unique_fd>(std::move(connection));
        message_reply reply([shared] {
            const char answer = 1;
            (void)::send(shared->get(), &answer, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        });
        try {
            receiver(std::move(*message), std::move(reply));
        } catch (...) {
            // The receiver's failure stays here; the peer sees the connection close.
        }
    }

    void pause_briefly() const {
        pollfd wake{m_wake_read.get(), POLLIN, 0};
        (void)::poll(&wake, 1, 100);
    }

    unique_fd m_lock;
    std::filesystem::path m_socket_path;
    unique_fd m_listener;
    unique_fd m_wake_read;
    unique_fd m_wake_write;
    std::thread m_thread;
};

// The later launch's side: one try to hand `message` over through the socket.
detail::hand_over_attempt try_hand_over(const std::filesystem::path& socket_path,
                                        const instance_message& message,
                                        steady::time_point deadline) {
    const auto address = socket_address(socket_path);
    if (!address)
        return {detail::hand_over_outcome::give_up, address.error()};
    const auto frame = encode_instance_frame(message);
    if (!frame)
        return {detail::hand_over_outcome::give_up, "hand-over message too large"};
    unique_fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd)
        return {detail::hand_over_outcome::give_up, os_failure("socket")};
    for (;;) {
        if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) ==
                0 ||
            errno == EISCONN) {
            break;
        }
        // A full backlog answers EAGAIN on a non-blocking Unix socket: retry.
        if ((errno == EAGAIN || errno == EINTR) && steady::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        // No socket file yet (or any more), or one nobody listens on: the
        // lock holder is starting or going away.
        if (errno == ENOENT || errno == ECONNREFUSED)
            return {detail::hand_over_outcome::try_again,
                    os_failure("the running instance does not listen")};
        return {detail::hand_over_outcome::give_up,
                os_failure("the running instance does not listen")};
    }
    if (!peer_is_same_user(fd.get()))
        return {detail::hand_over_outcome::give_up, "the socket belongs to another user"};
    if (!send_all(fd.get(), *frame, deadline)) {
        // Closed while we sent: it stopped listening with us in its backlog.
        if (steady::now() < deadline)
            return {detail::hand_over_outcome::try_again, "the running instance took no message"};
        return {detail::hand_over_outcome::give_up, "the running instance took no message"};
    }
    for (;;) {
        if (!wait_ready(fd.get(), POLLIN, deadline))
            return {detail::hand_over_outcome::give_up, "the running instance did not answer"};
        char answer = 0;
        const ssize_t n = ::recv(fd.get(), &answer, 1, MSG_DONTWAIT);
        if (n == 1)
            return {detail::hand_over_outcome::handed_over, {}};
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        // Closed unanswered: the running instance is going away (or dropped
        // the message); the lock tells which.
        return {detail::hand_over_outcome::try_again,
                "the running instance closed the connection unanswered"};
    }
}

// One try for the lock, without waiting.
detail::lock_attempt try_lock(int lock) {
    int locked = -1;
    do {
        locked = ::flock(lock, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked == 0)
        return {detail::lock_outcome::taken, {}};
    if (errno != EWOULDBLOCK)
        return {detail::lock_outcome::failed, os_failure("flock")};
    return {detail::lock_outcome::held, {}};
}

std::string current_uid_text() {
    return std::to_string(::geteuid());
}

}  // namespace

std::optional<std::string> encode_instance_frame(const instance_message& message) {
    if (message.data.size() > k_max_instance_frame_bytes)
        return std::nullopt;
    std::string frame;
    frame.reserve(k_header_bytes + message.data.size());
    put_u32(frame, message.mark);
    put_u32(frame, static_cast<std::uint32_t>(message.data.size()));
    frame += message.data;
    return frame;
}

std::optional<instance_message> read_instance_frame(int fd, steady::time_point deadline) {
    std::array<char, k_header_bytes> header{};
    if (!recv_exact(fd, header.data(), header.size(), deadline))
        return std::nullopt;
    instance_message message{get_u32(header.data()), {}};
    const std::uint32_t length = get_u32(header.data() + 4);
    if (length > k_max_instance_frame_bytes)
        return std::nullopt;
    message.data.resize(length);
    if (!recv_exact(fd, message.data.data(), length, deadline))
        return std::nullopt;
    return message;
}

std::expected<std::filesystem::path, std::string> single_instance_folder(
    std::string_view identifier) {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
        return std::filesystem::path(runtime);
    }
    std::error_code ec;
    auto base = std::filesystem::temp_directory_path(ec);
    if (ec)
        base = "/tmp";
    auto folder = base / (std::string(identifier) + "-" + current_uid_text());
    // Under a shared temporary folder someone else may have made the name
    // first: use it only when it is a real folder of ours closed to others.
    if (auto made = make_private_folder(folder); !made)
        return std::unexpected("unsafe single-instance folder: " + made.error());
    return folder;
}

instance_decision notify_running_instance_or_lock(std::string_view identifier,
                                                  const instance_message& message,
                                                  const single_instance_options& options) {
    auto folder = options.folder;
    if (folder.empty()) {
        auto found = single_instance_folder(identifier);
        if (!found)
            return detail::independent(found.error());
        folder = std::move(*found);
    }
    const auto lock_path = folder / (std::string(identifier) + "-sim");
    const auto socket_path = folder / (std::string(identifier) + "-siw");

    unique_fd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lock)
        return detail::independent(os_failure("open lock"));
    // Take the lock, or hand over to whoever holds it.
    auto decided = detail::take_lock_or_hand_over(
        [&lock] { return try_lock(lock.get()); },
        [&](steady::time_point deadline) { return try_hand_over(socket_path, message, deadline); },
        options.answer_timeout);
    if (decided)
        return std::move(*decided);
    auto listener = listen_at(socket_path);
    instance_decision decision{instance_role::primary, nullptr, {}};
    if (!listener)
        decision.reason = listener.error();
    decision.primary = std::make_unique<posix_primary>(
        std::move(lock), socket_path, listener ? std::move(*listener) : unique_fd());
    return decision;
}

}  // namespace brenwick::platform
