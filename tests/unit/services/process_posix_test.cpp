// What only a POSIX system can show about starting programs: signal
// dispositions and masks, descriptors without close-on-exec, and the C
// library's own text for an error number.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <sstream>
#include <string>

#include "host/services/process_launch.h"
#include "platform/process.h"

namespace brenwick {
namespace {

TEST(launch_error_text, is_the_c_library_text_and_number_on_posix) {
    EXPECT_EQ(services::launch_error_text({platform::launch_error::kind::os, 2}),
              "No such file or directory (os error 2)");
}

// The host ignores SIGPIPE and may block signals on its threads, and a
// descriptor opened without close-on-exec must not reach a child either.
TEST(process_start, a_child_gets_default_signals_an_empty_mask_and_no_stray_descriptor) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous {};
    ASSERT_EQ(sigaction(SIGPIPE, &ignore, &previous), 0);
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    sigset_t old_mask;
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &blocked, &old_mask), 0);
    const int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(null_fd, 0);
    const int stray = fcntl(null_fd, F_DUPFD, 57);  // without close-on-exec
    close(null_fd);
    ASSERT_GE(stray, 57);

    // Programs run directly: a shell would clear the mask on its own.
    const auto status =
        platform::run_captured({"grep", {"-E", "^Sig(Blk|Ign):", "/proc/self/status"}, 0});
    const auto exists =
        platform::run_captured({"test", {"-e", "/proc/self/fd/" + std::to_string(stray)}, 0});

    close(stray);
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    sigaction(SIGPIPE, &previous, nullptr);
    ASSERT_TRUE(status.has_value());
    ASSERT_TRUE(exists.has_value());
    std::istringstream lines(status->standard_output);
    std::string blocked_line, ignored_line;
    std::getline(lines, blocked_line);
    std::getline(lines, ignored_line);
    EXPECT_EQ(blocked_line, "SigBlk:\t0000000000000000");
    // glibc's spawn leaves its own two internal real-time signals (32, 33)
    // ignored; none of the standard ones (bits 0 to 30) may be.
    ASSERT_TRUE(ignored_line.starts_with("SigIgn:\t")) << ignored_line;
    EXPECT_EQ(std::stoull(ignored_line.substr(8), nullptr, 16) & 0x7fffffffULL, 0U) << ignored_line;
    EXPECT_EQ(exists->exit_status, 1) << "descriptor " << stray << " reached the child";
}

}  // namespace
}  // namespace brenwick
