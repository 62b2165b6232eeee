#include "platform/process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "common/os_error.h"
#include "host/services/process_launch.h"
#include "platform/scheme_registration.h"
#include "test_support.h"

namespace brenwick {
namespace {

struct quote_case {
    std::string name;
    std::string argument;
    std::string expected;
};

void PrintTo(const quote_case& c, std::ostream* os) {
    *os << c.name;
}

class windows_quoting : public testing::TestWithParam<quote_case> {};

TEST_P(windows_quoting, follows_the_c_runtime_convention) {
    EXPECT_EQ(platform::quote_windows_argument(GetParam().argument), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    cases, windows_quoting,
    testing::Values(quote_case{"plain", "-Command", "-Command"}, quote_case{"empty", "", R"("")"},
                    quote_case{"space", "a b", R"("a b")"}, quote_case{"tab", "a\tb", "\"a\tb\""},
                    quote_case{"quote", R"(say "hi")", R"("say \"hi\"")"},
                    quote_case{"quote_without_space", R"(a"b)", R"(a\"b)"},
                    quote_case{"backslashes_before_quote", R"(a\\"b)", R"(a\\\\\"b)"},
                    quote_case{"backslashes_elsewhere", R"(C:\dir\file)", R"(C:\dir\file)"},
                    quote_case{"trailing_backslash_unquoted", R"(C:\dir\)", R"(C:\dir\)"},
                    quote_case{"trailing_backslashes_quoted", R"(C:\my dir\\)",
                               R"("C:\my dir\\\\")"},
                    quote_case{"line_break", "a\nb", "a\nb"}),
    [](const auto& test_info) { return test_info.param.name; });

TEST(windows_command_line, quotes_the_program_always_and_refuses_nul) {
    const auto line =
        platform::windows_command_line("powershell", {"-Command", "Write-Host \"x y\""});
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(*line, R"("powershell" -Command "Write-Host \"x y\"")");

    const auto nul = platform::windows_command_line("powershell", {std::string("a\0b", 3)});
    ASSERT_FALSE(nul.has_value());
    EXPECT_EQ(services::launch_error_text(nul.error()), "nul byte found in provided data");
}

TEST(program_search, windows_order_is_own_powershell_system_windows_then_path) {
    const std::filesystem::path system = "C:\\Windows\\System32";
    const auto powershell_folder = system / "WindowsPowerShell" / "v1.0";
    const auto folders =
        platform::windows_search_folders("C:\\App", system, "C:\\Windows", "C:\\Tools;;D:\\Bin;");
    const std::vector<std::filesystem::path> expected{"C:\\App",     powershell_folder, system,
                                                      "C:\\Windows", "C:\\Tools",       "D:\\Bin"};
    EXPECT_EQ(folders, expected);
    // A powershell.exe planted in a folder on PATH is passed over for the
    // system's; one beside the program (its own folder) comes first.
    const auto system_powershell = powershell_folder / "powershell.exe";
    const auto planted = std::filesystem::path("C:\\Tools") / "powershell.exe";
    const auto beside = std::filesystem::path("C:\\App") / "powershell.exe";
    const std::pair<std::set<std::filesystem::path>, std::filesystem::path> cases[] = {
        {{system_powershell, planted}, system_powershell},
        {{beside, system_powershell, planted}, beside},
        {{planted}, planted},
    };
    for (const auto& [present, chosen] : cases) {
        const auto found = platform::find_program(
            "powershell", ".exe", folders, [&](const auto& p) { return present.contains(p); });
        EXPECT_EQ(found, chosen);
    }
}

TEST(program_search, posix_order_skips_the_current_directory) {
    const auto folders = platform::posix_search_folders("/opt/app", "/usr/bin::.:bin:/bin");
    const std::vector<std::filesystem::path> expected{"/opt/app", "/usr/bin", "/bin"};
    EXPECT_EQ(folders, expected);
    EXPECT_FALSE(platform::find_program("x", "", folders, [](const auto&) { return false; }));
}

TEST(launch_error_text, names_the_os_error_with_its_number) {
    const std::string text = services::launch_error_text({platform::launch_error::kind::os, 2});
    EXPECT_EQ(text, os_error_text(2));
    EXPECT_TRUE(text.ends_with(" (os error 2)")) << text;
    EXPECT_FALSE(text.starts_with("Unknown error")) << text;
    EXPECT_EQ(services::launch_error_text({platform::launch_error::kind::program_not_found, 0}),
              "program not found");
}

// On POSIX the stand-ins must be found through PATH, as the real programs
// are; a program of that name beside the test program would be found first
// and hide a fault. On Windows they sit there on purpose (see
// test_support.h).
TEST(stand_ins, sit_beside_the_test_program_only_on_windows) {
    const auto program = platform::current_program_path();
    ASSERT_TRUE(program.has_value()) << program.error();
    const auto own_folder = platform::path_from_utf8(*program).parent_path();
    for (const char* name : {"powershell", "explorer"}) {
        EXPECT_EQ(std::filesystem::exists(own_folder / test::program_file_name(name)),
                  test::on_windows())
            << name;
    }
}

class process_launch : public test::services_fixture {};

TEST_F(process_launch, arguments_arrive_unchanged_one_each) {
    const std::vector<std::string> arguments{"-Command",
                                             "",
                                             "two words",
                                             "quote \" inside",
                                             R"(back\slash\\"quote)",
                                             "it's",
                                             "$env:PATH `backtick`",
                                             "line\nbreak\r\n",
                                             "trailing\\",
                                             "한글 ✓"};
    const auto ran = services::run_captured("powershell", arguments, 0);
    ASSERT_TRUE(ran.has_value()) << ran.error();
    const auto recorded = records();
    ASSERT_EQ(recorded.size(), 1U);
    test::expect_started(recorded[0], "powershell", arguments);
}

TEST_F(process_launch, run_captures_output_status_and_drains_both_pipes) {
    test::scoped_env out("BRENWICK_RECORDER_STDOUT", "C:\\Chosen\r\n");
    test::scoped_env noise("BRENWICK_RECORDER_NOISE", "1048576");
    test::scoped_env status("BRENWICK_RECORDER_EXIT", "3");
    const auto ran = services::run_captured("powershell", {"-Command", "x"}, 0);
    ASSERT_TRUE(ran.has_value()) << ran.error();
    EXPECT_EQ(ran->standard_error.size(), 1048576U);
    EXPECT_EQ(ran->standard_output.size(), 1048576U + 11U);
    EXPECT_TRUE(ran->standard_output.ends_with("C:\\Chosen\r\n"));
    EXPECT_EQ(ran->exit_status, 3);
}

TEST_F(process_launch, start_detached_returns_and_the_child_runs) {
    ASSERT_TRUE(services::start_detached("explorer", {"/some folder"}, 0).has_value());
    const auto recorded = wait_for_records(1);
    ASSERT_EQ(recorded.size(), 1U);
    test::expect_started(recorded[0], "explorer", {"/some folder"});
}

TEST_F(process_launch, missing_program_and_nul_byte_fail_with_their_texts) {
    EXPECT_EQ(services::start_detached("brenwick-no-such-program", {}, 0).error(),
              "program not found");
    EXPECT_EQ(services::run_captured("powershell", {std::string("a\0b", 3)}, 0).error(),
              "nul byte found in provided data");
    EXPECT_TRUE(records().empty());
}

TEST_F(process_launch, a_missing_powershell_is_not_found) {
    SKIP_WHERE_WINDOWS_HAS_IT();
    hide_programs();
    EXPECT_EQ(services::run_captured("powershell", {}, 0).error(), "program not found");
    EXPECT_TRUE(records().empty());
}

// Under a name of its own: on Windows the stand-ins beside the test program
// would be found first.
TEST_F(process_launch, a_program_in_the_current_directory_is_not_found) {
    std::filesystem::copy_file(test::recorder_folder() / test::program_file_name("powershell"),
                               m_root / test::program_file_name("brenwick-stand-in"));
    const auto old = std::filesystem::current_path();
    std::filesystem::current_path(m_root);
    m_env_path.emplace("PATH", std::string(".") + test::path_list_separator());
    const auto ran = services::run_captured("brenwick-stand-in", {}, 0);
    std::filesystem::current_path(old);
    ASSERT_FALSE(ran.has_value());
    EXPECT_EQ(ran.error(), "program not found");
}

}  // namespace
}  // namespace brenwick
