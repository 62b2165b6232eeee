// Double fork: the program is re-parented to init at once, so no zombie is
// left behind and nobody waits for it. A close-on-exec pipe carries the
// errno of a failed exec back; a successful exec closes it empty. Like a
// program started by the Windows shell, it inherits none of our descriptors
// (the single-instance lock above all: the installer's restart of the
// program must be able to take it), none of our blocked signals and none of
// our ignored ones (SIGPIPE above all: ignoring survives exec).
#include "platform/shell_open.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "common/os_error.h"
#include "platform/process.h"

namespace brenwick::platform {
namespace {

// Puts every ignored signal back to its default; handled ones are reset by
// exec itself. sigaction is async-signal-safe.
void reset_ignored_signals() {
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction current {};
        if (sigaction(sig, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) {
            struct sigaction restored {};
            restored.sa_handler = SIG_DFL;
            sigemptyset(&restored.sa_mask);
            sigaction(sig, &restored, nullptr);
        }
    }
}

// Only async-signal-safe calls from here on: the parent may have threads.
[[noreturn]] void run_child(const char* program, char* const* argv, int report_fd) {
    const pid_t grandchild = fork();
    if (grandchild < 0) {
        const int error = errno;
        (void)!write(report_fd, &error, sizeof error);
        _exit(1);
    }
    if (grandchild > 0) {
        _exit(0);
    }
    setsid();
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    reset_ignored_signals();
    // The report pipe closes itself at exec; everything else goes now.
    if (report_fd > 3) {
        close_range(3, static_cast<unsigned>(report_fd) - 1, 0);
    }
    close_range(static_cast<unsigned>(report_fd) + 1, ~0U, 0);
    execvp(program, argv);
    const int error = errno;
    (void)!write(report_fd, &error, sizeof error);
    _exit(127);
}

}  // namespace

std::expected<void, std::string> shell_open(const std::filesystem::path& program,
                                            const std::vector<std::string>& args) {
    const std::string program_text = program.string();
    std::vector<std::string> owned{program_text};
    owned.insert(owned.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& arg : owned) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return std::unexpected("could not start \"" + program_text + "\": " + last_os_error_text());
    }
    const pid_t child = fork();
    if (child < 0) {
        const int error = errno;
        close(fds[0]);
        close(fds[1]);
        return std::unexpected("could not start \"" + program_text + "\": " + os_error_text(error));
    }
    if (child == 0) {
        close(fds[0]);
        run_child(program_text.c_str(), argv.data(), fds[1]);
    }
    close(fds[1]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t got = 0;
    while ((got = read(fds[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    close(fds[0]);
    if (got == static_cast<ssize_t>(sizeof error)) {
        return std::unexpected("could not start \"" + program_text + "\": " + os_error_text(error));
    }
    return {};
}

std::expected<void, std::string> open_document(const std::filesystem::path& path) {
    auto started = start_detached({"xdg-open", {path.native()}, 0});
    if (!started) {
        if (started.error().reason == launch_error::kind::program_not_found)
            return std::unexpected(std::string("xdg-open is not installed"));
        return std::unexpected(os_error_text(started.error().code));
    }
    return {};
}

}  // namespace brenwick::platform
