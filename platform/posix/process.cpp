// POSIX process launching. The argument vector goes to posix_spawn as it is,
// so no quoting applies; the program is found in the host's own folder and
// then in PATH. A run's two pipes are drained with poll() on the calling
// thread, so a child that fills one of them never stalls.
//
// A child starts as a fresh program would: the signals the host ignores
// (SIGPIPE above all) are back to their defaults, its signal mask is empty,
// and it holds none of our descriptors beyond 0, 1 and 2. Our pipes are
// close-on-exec; the spawn also closes everything from 3 up, so a descriptor
// some library opened without close-on-exec (or the single-instance lock)
// does not leak either.
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "platform/posix/unique_fd.h"
#include "platform/scheme_registration.h"

extern char** environ;

namespace brenwick::platform {
namespace {

// Frees posix_spawn's file actions.
struct spawn_actions {
    posix_spawn_file_actions_t actions{};
    spawn_actions() { posix_spawn_file_actions_init(&actions); }
    spawn_actions(const spawn_actions&) = delete;
    spawn_actions& operator=(const spawn_actions&) = delete;
    ~spawn_actions() { posix_spawn_file_actions_destroy(&actions); }
};

// Frees posix_spawn's attributes.
struct spawn_attributes {
    posix_spawnattr_t attributes{};
    spawn_attributes() { posix_spawnattr_init(&attributes); }
    spawn_attributes(const spawn_attributes&) = delete;
    spawn_attributes& operator=(const spawn_attributes&) = delete;
    ~spawn_attributes() { posix_spawnattr_destroy(&attributes); }
};

// SIGPIPE and every other signal the host ignores right now. Ignored
// dispositions survive exec, and a child that ignores SIGPIPE (as the host
// does, to see EPIPE on its own sockets) would not end when its reader goes.
sigset_t ignored_signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction current {};
        if (sigaction(sig, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) {
            sigaddset(&set, sig);
        }
    }
    return set;
}

// Fills `attributes` so the child gets default dispositions for the ignored
// signals and an empty signal mask.
int reset_signals(spawn_attributes& attributes) {
    const sigset_t defaults = ignored_signals();
    sigset_t empty;
    sigemptyset(&empty);
    int rc = posix_spawnattr_setsigdefault(&attributes.attributes, &defaults);
    if (rc == 0) {
        rc = posix_spawnattr_setsigmask(&attributes.attributes, &empty);
    }
    if (rc == 0) {
        rc = posix_spawnattr_setflags(&attributes.attributes,
                                      POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    }
    return rc;
}

// Closes every descriptor from 3 up in the child, after the dup2s. Without
// glibc 2.34's closefrom action only close-on-exec keeps our descriptors
// out; every descriptor this file opens has it.
int close_the_rest(spawn_actions& actions) {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    return posix_spawn_file_actions_addclosefrom_np(&actions.actions, 3);
#else
    (void)actions;
    return 0;
#endif
}

std::unexpected<launch_error> os_failure(int code) {
    return std::unexpected(launch_error{launch_error::kind::os, code});
}

std::filesystem::path own_folder() {
    const auto program = current_program_path();
    return program ? std::filesystem::path(*program).parent_path() : std::filesystem::path();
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
    auto found = find_posix_program(what.program);
    if (!found) {
        return std::unexpected(launch_error{launch_error::kind::program_not_found, 0});
    }
    return *found;
}

// Spawns `program` with `actions` (to which it adds the closing of every
// descriptor from 3 up); argv[0] is the bare program name.
std::expected<pid_t, launch_error> spawn(const std::filesystem::path& program, const launch& what,
                                         spawn_actions& actions) {
    spawn_attributes attributes;
    if (const int rc = reset_signals(attributes); rc != 0) {
        return os_failure(rc);
    }
    if (const int rc = close_the_rest(actions); rc != 0) {
        return os_failure(rc);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(what.program.c_str()));
    for (const auto& argument : what.arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions.actions, &attributes.attributes,
                               argv.data(), environ);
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
    spawn_actions actions;
    auto pid = spawn(*program, what, actions);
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
    unique_fd out_read(out_pipe[0]);
    unique_fd out_write(out_pipe[1]);
    if (pipe2(err_pipe.data(), O_CLOEXEC) != 0) {
        return os_failure(errno);
    }
    unique_fd err_read(err_pipe[0]);
    unique_fd err_write(err_pipe[1]);

    spawn_actions actions;
    posix_spawn_file_actions_addopen(&actions.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions.actions, out_write.get(), 1);
    posix_spawn_file_actions_adddup2(&actions.actions, err_write.get(), 2);
    auto pid = spawn(*program, what, actions);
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

std::optional<std::filesystem::path> find_posix_program(std::string_view name) {
    const char* path = std::getenv("PATH");
    const auto folders = posix_search_folders(own_folder(), path != nullptr ? path : "");
    return find_program(name, "", folders, [](const std::filesystem::path& p) {
        std::error_code ec;
        return std::filesystem::is_regular_file(p, ec);
    });
}

unsigned long current_process_id() {
    return static_cast<unsigned long>(::getpid());
}

}  // namespace brenwick::platform
