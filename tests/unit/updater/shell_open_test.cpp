#include "platform/shell_open.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/unit/updater/support/temp_folder.h"

namespace brenwick::platform {
namespace {

// The program runs on its own; wait for its mark rather than for it.
void wait_for(const std::filesystem::path& marker) {
    for (int i = 0; i < 1000 && !std::filesystem::exists(marker); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

TEST(shell_open, starts_the_program_with_its_arguments_without_waiting) {
    test::temp_folder folder;
    const auto marker = folder.path() / "started";
    const auto result = shell_open(
        "/bin/sh", {"-c", "printf '%s|%s' \"$0\" \"$1\" > \"$2.tmp\" && mv \"$2.tmp\" \"$2\"",
                    "two words", "/x\"y", marker.string()});
    ASSERT_TRUE(result) << result.error();
    wait_for(marker);
    EXPECT_EQ(test::read_file(marker), "two words|/x\"y");
}

TEST(shell_open, program_inherits_none_of_our_descriptors) {
    test::temp_folder folder;
    const auto marker = folder.path() / "fd";
    const int fd = ::open("/dev/null", O_RDONLY);  // inheritable on purpose
    ASSERT_GE(fd, 3);
    const auto result =
        shell_open("/bin/sh", {"-c",
                               "if [ -e /proc/self/fd/$0 ]; then s=open; else s=closed; fi; "
                               "printf $s > \"$1.tmp\" && mv \"$1.tmp\" \"$1\"",
                               std::to_string(fd), marker.string()});
    ::close(fd);
    ASSERT_TRUE(result) << result.error();
    wait_for(marker);
    EXPECT_EQ(test::read_file(marker), "closed");
}

TEST(shell_open, missing_program_gives_the_system_text) {
    const auto result = shell_open("/nonexistent/installer.exe", {});
    ASSERT_FALSE(result);
    EXPECT_EQ(
        result.error(),
        "could not start \"/nonexistent/installer.exe\": No such file or directory (os error 2)");
}

}  // namespace
}  // namespace brenwick::platform
