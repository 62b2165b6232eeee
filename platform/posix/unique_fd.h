// Ownership of one POSIX file descriptor.
#pragma once

#include <unistd.h>

#include <utility>

namespace brenwick::platform {

// Owns a file descriptor (or none, -1) and closes it when destroyed or
// reset. Movable, not copyable.
class unique_fd {
public:
    // Owns nothing.
    unique_fd() = default;
    // Takes ownership of `fd`; a negative value means none.
    explicit unique_fd(int fd) : m_fd(fd) {}
    unique_fd(unique_fd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    unique_fd& operator=(unique_fd&& other) noexcept {
        if (this != &other)
            reset(std::exchange(other.m_fd, -1));
        return *this;
    }
    unique_fd(const unique_fd&) = delete;
    unique_fd& operator=(const unique_fd&) = delete;
    ~unique_fd() { reset(); }

    // The descriptor, still owned; -1 when none.
    int get() const { return m_fd; }
    // Whether a descriptor is owned.
    explicit operator bool() const { return m_fd >= 0; }
    // Gives up ownership without closing; -1 when none was owned.
    int release() { return std::exchange(m_fd, -1); }
    // Closes the owned descriptor, if any, and takes ownership of `fd`.
    void reset(int fd = -1) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

}  // namespace brenwick::platform
