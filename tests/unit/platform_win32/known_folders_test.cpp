// The folders the system names for the user.
#include "platform/known_folders.h"

#include <gtest/gtest.h>

#include "win32_test_support.h"

namespace brenwick {
namespace {

using test::scoped_variable;

struct temp_case {
    const wchar_t* tmp;
    std::wstring expected;
};

// TMP decides (GetTempPath2W and GetTempPathW read it first), it is read
// on every call, and the separator the system adds is dropped except at a
// drive's root.
TEST(temp_folder, follows_tmp_on_every_call_without_a_trailing_separator) {
    const std::vector<temp_case> cases{
        {L"C:\\임시 폴더\\", L"C:\\임시 폴더"},
        {L"C:\\Other", L"C:\\Other"},
        {L"D:\\", L"D:\\"},
    };
    for (const auto& one : cases) {
        scoped_variable tmp(L"TMP", std::wstring(one.tmp));
        EXPECT_EQ(platform::temp_folder().native(), one.expected) << one.expected;
    }
}

TEST(user_folders, are_absolute_existing_folders) {
    for (const auto& folder : {platform::temp_folder(), platform::downloads_folder(),
                               platform::user_data_folder(), platform::user_cache_folder()}) {
        EXPECT_TRUE(folder.is_absolute()) << folder;
        EXPECT_TRUE(std::filesystem::is_directory(folder)) << folder;
        EXPECT_TRUE(folder.has_filename()) << folder;
    }
}

TEST(user_folders, data_and_cache_are_both_the_local_application_data) {
    EXPECT_EQ(platform::user_data_folder(), platform::user_cache_folder());
    const auto local = test::process_variable(L"LOCALAPPDATA");
    ASSERT_TRUE(local.has_value());
    EXPECT_TRUE(std::filesystem::equivalent(platform::user_data_folder(), *local));
}

TEST(current_folder, is_the_process_folder_even_with_a_korean_name) {
    const test::fresh_folder folder;
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    const auto current = platform::current_folder();
    std::filesystem::current_path(before);
    EXPECT_EQ(current, folder.path());
}

}  // namespace
}  // namespace brenwick
