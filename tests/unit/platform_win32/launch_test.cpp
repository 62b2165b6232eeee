// Starting programs on Windows: the command line each child receives, the
// search that never looks in the current folder, both pipes drained, only
// the listed handles inherited, and ShellExecuteW. The stand-in programs
// record how they were started (tools/recorder).
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <set>
#include <thread>

#include "common/os_error.h"
#include "platform/command_line.h"
#include "platform/process.h"
#include "platform/shell_open.h"
#include "platform/win32/win32_handles.h"
#include "win32_test_support.h"

namespace brenwick {
namespace {

using platform::launch_error;
using test::scoped_variable;

// Runs with a fresh log and the stand-ins (as powershell.exe and as
// brenwick-stand-in.exe) first on PATH, in a folder whose name is Korean (a
// PATH entry is UTF-16 text, not ANSI).
class launch_fixture : public testing::Test {
protected:
    launch_fixture()
        : m_tools(m_folder.path() / L"도구 모음"),
          m_log(m_folder.path() / L"기록.jsonl"),
          m_log_variable(L"BRENWICK_RECORDER_LOG", m_log.native()),
          m_path_variable(L"PATH",
                          m_tools.native() + L";" + test::process_variable(L"PATH").value_or(L"")) {
        std::filesystem::create_directories(m_tools);
        for (const wchar_t* name : {L"powershell.exe", L"brenwick-stand-in.exe"}) {
            std::filesystem::copy_file(test::stand_in_folder() / L"powershell.exe", m_tools / name);
        }
    }

    std::vector<nlohmann::json> records() const { return test::read_records(m_log); }

    // Waits for a detached child's record; ctest's timeout ends a hang.
    std::vector<nlohmann::json> wait_for_records(std::size_t count) const {
        auto found = records();
        while (found.size() < count) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            found = records();
        }
        return found;
    }

    test::fresh_folder m_folder;
    std::filesystem::path m_tools;
    std::filesystem::path m_log;
    scoped_variable m_log_variable;
    scoped_variable m_path_variable;
};

// The child's own splitting (the C runtime's rules, CommandLineToArgvW)
// must give back each argument whole.
TEST_F(launch_fixture, each_argument_reaches_the_child_whole_on_the_line_we_built) {
    const std::vector<std::string> arguments{"-Command",
                                             "",
                                             "two words",
                                             "quote \" inside",
                                             R"(back\slash\\"quote)",
                                             "it's",
                                             "$env:PATH `backtick`",
                                             "trailing\\",
                                             "C:\\dir with space\\",
                                             "C:\\사진 폴더\\a b.png",
                                             "한글 ✓",
                                             "\\\\server\\share",
                                             "tab\there"};
    const auto ran =
        platform::run_captured({"brenwick-stand-in", arguments, platform::create_no_window});
    ASSERT_TRUE(ran.has_value());
    const auto recorded = records();
    ASSERT_EQ(recorded.size(), 1U);
    EXPECT_EQ(recorded[0]["program"], "brenwick-stand-in");
    EXPECT_EQ(recorded[0]["command_line"],
              *platform::windows_command_line("brenwick-stand-in", arguments));
    EXPECT_EQ(recorded[0]["args"], nlohmann::json(arguments));
}

TEST_F(launch_fixture, run_drains_both_pipes_and_takes_the_exit_code) {
    struct noise_case {
        const wchar_t* noise;
        const wchar_t* exit;
        std::size_t output_size;
        std::size_t error_size;
        int status;
    };
    // 4 MiB on standard error: read on its own thread while the caller
    // waits on standard output. An exit code above INT_MAX comes out
    // negative.
    const std::vector<noise_case> cases{{L"1048576", L"3", 1048576 + 11, 1048576, 3},
                                        {L"4194304", L"0", 4194304 + 11, 4194304, 0},
                                        {L"0", L"-1", 11, 0, -1}};
    const scoped_variable output(L"BRENWICK_RECORDER_STDOUT", L"C:\\Chosen\r\n");
    for (const auto& one : cases) {
        const scoped_variable noise(L"BRENWICK_RECORDER_NOISE", one.noise);
        const scoped_variable exit(L"BRENWICK_RECORDER_EXIT", one.exit);
        const auto ran =
            platform::run_captured({"brenwick-stand-in", {}, platform::create_no_window});
        ASSERT_TRUE(ran.has_value()) << one.noise;
        EXPECT_EQ(ran->standard_output.size(), one.output_size) << one.noise;
        EXPECT_TRUE(ran->standard_output.ends_with("C:\\Chosen\r\n")) << one.noise;
        EXPECT_EQ(ran->standard_error.size(), one.error_size) << one.noise;
        EXPECT_EQ(ran->exit_status, one.status) << one.noise;
    }
}

TEST_F(launch_fixture, programs_are_found_in_path_but_never_in_the_current_folder) {
    ASSERT_TRUE(platform::run_captured({"brenwick-stand-in", {"x"}, 0}).has_value());
    EXPECT_EQ(records().size(), 1U);

    // A relative entry would mean the current folder too.
    const scoped_variable path(
        L"PATH", L".;stand_ins;" + test::process_variable(L"SystemRoot").value_or(L""));
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(m_tools);
    const auto from_current = platform::run_captured({"brenwick-stand-in", {}, 0});
    std::filesystem::current_path(before);
    ASSERT_FALSE(from_current.has_value());
    EXPECT_EQ(from_current.error().reason, launch_error::kind::program_not_found);
}

// The system's PowerShell lives in a folder that only PATH names; a
// powershell.exe in a folder ahead of it on PATH (the fixture's, first) is
// passed over for it.
TEST_F(launch_fixture, powershell_is_the_systems_even_with_another_first_on_path) {
    const auto ran = platform::run_captured({"powershell", {"-Command", "exit"}, 0});
    ASSERT_TRUE(ran.has_value());
    EXPECT_TRUE(records().empty());
}

TEST_F(launch_fixture, failures_are_told_apart) {
    const auto missing = platform::start_detached({"brenwick-no-such-program", {}, 0});
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().reason, launch_error::kind::program_not_found);
    const auto nul = platform::run_captured({"brenwick-stand-in", {std::string("a\0b", 3)}, 0});
    ASSERT_FALSE(nul.has_value());
    EXPECT_EQ(nul.error().reason, launch_error::kind::nul_byte);
    EXPECT_TRUE(records().empty());
}

// A GUI host has no standard handles; one started with an output pipe has
// some. Either way the child starts.
TEST_F(launch_fixture, start_detached_runs_with_or_without_standard_handles) {
    const std::array<DWORD, 3> ids{STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    std::array<HANDLE, 3> saved{};
    for (std::size_t i = 0; i < ids.size(); ++i) saved[i] = ::GetStdHandle(ids[i]);
    for (const DWORD id : ids) ::SetStdHandle(id, nullptr);
    const auto without = platform::start_detached({"brenwick-stand-in", {"no handles"}, 0});
    ::SetStdHandle(STD_OUTPUT_HANDLE, saved[1]);
    const auto with_output = platform::start_detached({"brenwick-stand-in", {"output only"}, 0});
    for (std::size_t i = 0; i < ids.size(); ++i) ::SetStdHandle(ids[i], saved[i]);
    ASSERT_TRUE(without.has_value());
    ASSERT_TRUE(with_output.has_value());
    const auto recorded = wait_for_records(2);
    std::set<std::string> seen;
    for (const auto& record : recorded) seen.insert(record["args"][0].get<std::string>());
    EXPECT_EQ(seen, (std::set<std::string>{"no handles", "output only"}));
}

// An inheritable pipe end the host holds for something else must not be
// held by children too: its reader would wait for them all to end.
TEST_F(launch_fixture, children_inherit_only_their_own_handles) {
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    ASSERT_TRUE(::CreatePipe(&read, &write, &inheritable, 0));
    platform::unique_handle reader(read);
    platform::unique_handle writer(write);
    const auto gate = m_folder.path() / L"gate";
    const scoped_variable wait(L"BRENWICK_RECORDER_WAIT_FOR", gate.native());
    // Each child holds this file for reading until it ends.
    const auto held = m_folder.path() / L"held";
    std::ofstream(held).put('x');
    const scoped_variable hold(L"BRENWICK_RECORDER_HOLD", held.native());

    ASSERT_TRUE(platform::start_detached({"brenwick-stand-in", {"detached"}, 0}).has_value());
    std::thread run([] { (void)platform::run_captured({"brenwick-stand-in", {"captured"}, 0}); });
    wait_for_records(2);  // both children are running and waiting at the gate
    writer.reset();
    DWORD available = 0;
    const bool open = ::PeekNamedPipe(reader.get(), nullptr, 0, nullptr, &available, nullptr);
    const DWORD error = ::GetLastError();
    std::ofstream(gate).put('x');
    run.join();
    // The detached child too must pass the gate before the folder goes with
    // it: it would wait its full minute, holding this program's standard
    // handles.
    while (!platform::owned_file_handle(::CreateFileW(
        held.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr))) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_FALSE(open) << "a child holds the other pipe's write end";
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_BROKEN_PIPE));
}

TEST_F(launch_fixture, command_line_arguments_come_from_the_wide_command_line) {
    const std::vector<std::string> arguments{"한글", "a b", "", "q\"x", "C:\\사진 폴더\\"};
    const auto ran = platform::run_captured({"platform_win32_echo", arguments, 0});
    ASSERT_TRUE(ran.has_value());
    ASSERT_TRUE(ran->standard_output.ends_with("]\n")) << "line feed changed on the way";
    const auto printed = nlohmann::json::parse(ran->standard_output);
    ASSERT_EQ(printed.size(), arguments.size() + 1);
    EXPECT_EQ(printed[0], "platform_win32_echo");
    EXPECT_EQ(std::vector<std::string>(printed.begin() + 1, printed.end()), arguments);
}

TEST_F(launch_fixture, shell_open_joins_the_arguments_as_they_are) {
    ASSERT_TRUE(
        platform::shell_open(m_tools / L"powershell.exe", {"-File", "\"C:\\a b\\c.ps1\"", "한글"})
            .has_value());
    const auto recorded = wait_for_records(1);
    EXPECT_EQ(recorded[0]["args"], nlohmann::json({"-File", "C:\\a b\\c.ps1", "한글"}));
}

TEST_F(launch_fixture, shell_open_failure_names_the_program_and_the_system_text) {
    const auto missing = m_tools / L"없는 프로그램.exe";
    const auto opened = platform::shell_open(missing, {});
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error(), "could not start \"" + platform::utf8_from_wide(missing.native()) +
                                  "\": " + os_error_text(ERROR_FILE_NOT_FOUND));
}

}  // namespace
}  // namespace brenwick
