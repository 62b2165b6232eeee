#include "platform/shell_open.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/unit/updater/support/temp_folder.h"

namespace brenwick::platform {
namespace {

TEST(shell_open, starts_the_program_with_its_arguments_without_waiting) {
    test::temp_folder folder;
    const auto marker = folder.path() / "started";
    const auto result = shell_open(
        "/bin/sh", {"-c", "printf '%s|%s' \"$0\" \"$1\" > \"$2.tmp\" && mv \"$2.tmp\" \"$2\"",
                    "two words", "/x\"y", marker.string()});
    ASSERT_TRUE(result) << result.error();
    // The program runs on its own; wait for its mark rather than for it.
    for (int i = 0; i < 1000 && !std::filesystem::exists(marker); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(test::read_file(marker), "two words|/x\"y");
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
