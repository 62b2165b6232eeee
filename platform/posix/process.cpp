// POSIX process launching. The argument vector goes to posix_spawn as it is,
// so no quoting applies; the program is found in the host's own folder and
// then in PATH. A run's two pipes are drained with poll() on the calling
// thread, so a child that fills one of them never stalls.
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace brenwick::platform {
namespace {

// Closes a file descriptor when it goes out of scope.
class fd_handle {
public:
    fd_handle() = default;
    explicit fd_handle(int fd) : m_fd(fd) {}
    fd_handle(const fd_handle&) = delete;
    fd_handle& operator=(const fd_handle&) = delete;
    ~fd_handle() { reset(); }
    int get() const { return m_fd; }
    void reset(int fd = -1) {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

// Frees posix_spawn's attribute objects.
struct spawn_actions {
    posix_spawn_file_actions_t actions{};
    spawn_actions() { posix_spawn_file_actions_init(&actions); }
    spawn_actions(const spawn_actions&) = delete;
    spawn_actions& operator=(const spawn_actions&) = delete;
    ~spawn_actions() { posix_spawn_file_actions_destroy(&actions); }
};

std::unexpected<launch_error> os_failure(int code) {
    return std::unexpected(launch_error{launch_error::kind::os, code});
}

std::filesystem::path own_folder() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : exe.parent_path();
}

std::expected<std::filesystem::path, launch_error> resolve(const launch& what) {
    if (what.program.find('\0') != std::string::npos) {
        return std::unexpected(launch_error{launch_error::kind::nul_byte, 0});
    }
    for (const auto& argument : what.arguments) {
        if (argument.find('\0') != std::string::npos) {
            return std::unexpected(launch_error{launch_error::kind::nul_byte, 0});
        }
    }
    const char* path = std::getenv("PATH");
    const auto folders = posix_search_folders(own_folder(), path != nullptr ? path : "");
    auto found = find_program(what.program, "", folders, [](const std::filesystem::path& p) {
        std::error_code ec;
        return std::filesystem::is_regular_file(p, ec);
    });
    if (!found) {
        return std::unexpected(launch_error{launch_error::kind::program_not_found, 0});
    }
    return *found;
}

// Spawns `program` with `actions`; argv[0] is the bare program name.
std::expected<pid_t, launch_error> spawn(const std::filesystem::path& program, const launch& what,
                                         const posix_spawn_file_actions_t* actions) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(what.program.c_str()));
    for (const auto& argument : what.arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), actions, nullptr, argv.data(), environ);
    if (rc != 0) {
        return os_failure(rc);
    }
    return pid;
}

int wait_for(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

// Reads both pipes until each has ended.
std::expected<void, launch_error> drain(int out_fd, int err_fd, captured_output& result) {
    std::array<pollfd, 2> fds{pollfd{out_fd, POLLIN, 0}, pollfd{err_fd, POLLIN, 0}};
    std::array<std::string*, 2> sinks{&result.standard_output, &result.standard_error};
    std::array<char, 65536> buffer{};
    int open_count = 2;
    while (open_count > 0) {
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return os_failure(errno);
        }
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            const ssize_t n = ::read(fds[i].fd, buffer.data(), buffer.size());
            if (n > 0) {
                sinks[i]->append(buffer.data(), static_cast<std::size_t>(n));
            } else if (n == 0) {
                fds[i].fd = -1;
                --open_count;
            } else if (errno != EINTR && errno != EAGAIN) {
                return os_failure(errno);
            }
        }
    }
    return {};
}

}  // namespace

std::expected<void, launch_error> start_detached(const launch& what) {
    auto program = resolve(what);
    if (!program) {
        return std::unexpected(program.error());
    }
    auto pid = spawn(*program, what, nullptr);
    if (!pid) {
        return std::unexpected(pid.error());
    }
    // Nobody reads the status; reaping it keeps the child from lingering as
    // a zombie for the rest of the host's life.
    std::thread([child = *pid] { wait_for(child); }).detach();
    return {};
}

std::expected<captured_output, launch_error> run_captured(const launch& what) {
    auto program = resolve(what);
    if (!program) {
        return std::unexpected(program.error());
    }
    std::array<int, 2> out_pipe{-1, -1};
    std::array<int, 2> err_pipe{-1, -1};
    if (pipe2(out_pipe.data(), O_CLOEXEC) != 0) {
        return os_failure(errno);
    }
    fd_handle out_read(out_pipe[0]);
    fd_handle out_write(out_pipe[1]);
    if (pipe2(err_pipe.data(), O_CLOEXEC) != 0) {
        return os_failure(errno);
    }
    fd_handle err_read(err_pipe[0]);
    fd_handle err_write(err_pipe[1]);

    spawn_actions actions;
    posix_spawn_file_actions_addopen(&actions.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions.actions, out_write.get(), 1);
    posix_spawn_file_actions_adddup2(&actions.actions, err_write.get(), 2);
    auto pid = spawn(*program, what, &actions.actions);
    if (!pid) {
        return std::unexpected(pid.error());
    }
    out_write.reset();
    err_write.reset();

    captured_output result;
    const auto drained = drain(out_read.get(), err_read.get(), result);
    out_read.reset();
    err_read.reset();
    result.exit_status = wait_for(*pid);
    if (!drained) {
        return std::unexpected(drained.error());
    }
    return result;
}

}  // namespace brenwick::platform
