// Modules beside the program: loaded by full path, their dependencies found
// beside them, and never in the current folder or PATH.
#include "platform/program_module.h"

#include <gtest/gtest.h>

#include "win32_test_support.h"

namespace brenwick {
namespace {

TEST(load_program_module, finds_the_entry_and_the_dependency_beside_the_module) {
    const auto entry =
        platform::load_program_module("platform_win32_module.dll", "brenwick_test_entry");
    ASSERT_TRUE(entry.has_value()) << entry.error();
    const auto call = reinterpret_cast<int (*)()>(*entry);
    EXPECT_EQ(call(), 42);
}

TEST(load_program_module, failures_name_the_module) {
    const auto program_folder = platform::utf8_from_wide(test::own_folder().native());
    const auto absent = platform::load_program_module("absent.dll", "brenwick_test_entry");
    ASSERT_FALSE(absent.has_value());
    EXPECT_TRUE(absent.error().starts_with("cannot load " + program_folder + "\\absent.dll: "))
        << absent.error();
    const auto no_entry = platform::load_program_module("platform_win32_module.dll", "no_entry");
    ASSERT_FALSE(no_entry.has_value());
    EXPECT_EQ(no_entry.error(),
              program_folder + "\\platform_win32_module.dll has no entry point no_entry");
}

// The lone module's dependency is built into a folder of its own, which the
// test makes both the current folder and a PATH entry.
TEST(load_program_module, never_takes_a_dependency_from_the_current_folder_or_path) {
    const auto planted = test::own_folder() / L"planted";
    const test::scoped_variable path(L"PATH", planted.native());
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(planted);
    const auto entry =
        platform::load_program_module("platform_win32_lone_module.dll", "brenwick_test_entry");
    std::filesystem::current_path(before);
    EXPECT_FALSE(entry.has_value());
}

}  // namespace
}  // namespace brenwick
