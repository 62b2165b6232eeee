#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "fake_shell.h"
#include "host/services/share_command.h"
#include "host/services/window_commands.h"
#include "test_support.h"

namespace brenwick::services {
namespace {

std::vector<std::string> log_of(const std::function<void()>& action) {
    testing::internal::CaptureStdout();
    action();
    const std::string out = testing::internal::GetCapturedStdout();
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t nl = out.find('\n'); nl != std::string::npos; nl = out.find('\n', start)) {
        lines.push_back(out.substr(start, nl - start));
        start = nl + 1;
    }
    return lines;
}

TEST(open_tool_window, opens_the_normalised_address_in_a_centred_window) {
    test::fake_shell shell;
    std::expected<void, std::string> result;
    const auto lines =
        log_of([&] { result = open_tool_window(shell, "https://Tools.Velmora.net", "도구"); });
    ASSERT_TRUE(result.has_value()) << result.error();
    ASSERT_EQ(shell.created.size(), 1U);
    const auto& setup = shell.created[0];
    EXPECT_EQ(setup.label, "tool");
    EXPECT_EQ(setup.title, "도구");
    EXPECT_EQ(setup.url, "https://tools.velmora.net/");
    EXPECT_EQ(setup.size.width, 1100);
    EXPECT_EQ(setup.size.height, 800);
    EXPECT_TRUE(setup.centered);
    EXPECT_FALSE(setup.maximized);
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  "=== open_tool_window 호출 ===", "URL: https://Tools.Velmora.net", "Title: 도구",
                  "파싱된 URL: https://tools.velmora.net/", "윈도우 생성 성공: \"tool\""}));
}

// A tool's title and address reach the title bar and the log without what
// hides or breaks text, and with no member's login in the log.
TEST(open_tool_window, shows_the_title_without_hidden_characters_and_logs_no_login) {
    test::fake_shell shell;
    const auto lines = log_of([&] {
        (void)open_tool_window(shell, "https://tools.velmora.net/t?memNo=7&memName=%EA%B9%80",
                               "도구\u202Eexe.txt\nTitle: 가짜");
    });
    ASSERT_EQ(shell.created.size(), 1U);
    EXPECT_EQ(shell.created[0].title, "도구exe.txtTitle: 가짜");
    EXPECT_EQ(shell.created[0].url, "https://tools.velmora.net/t?memNo=7&memName=%EA%B9%80");
    ASSERT_GE(lines.size(), 4U);
    EXPECT_EQ(lines[1], "URL: https://tools.velmora.net/t?memNo=***&memName=***");
    EXPECT_EQ(lines[2], "Title: 도구exe.txtTitle: 가짜");
    EXPECT_EQ(lines[3], "파싱된 URL: https://tools.velmora.net/t?memNo=***&memName=***");
}

TEST(open_tool_window, replaces_an_open_tool_window_once_its_label_is_free) {
    test::fake_shell shell;
    shell.add("tool");
    std::expected<void, std::string> result;
    const auto lines =
        log_of([&] { result = open_tool_window(shell, "https://a.example/x", "A"); });
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(shell.closed, std::vector<std::string>{"tool"});
    ASSERT_EQ(shell.created.size(), 1U);
    ASSERT_GE(lines.size(), 4U);
    EXPECT_EQ(lines[3], "기존 tool 윈도우 닫기");
}

TEST(open_tool_window, reports_the_shell_refusal_when_the_label_stays_taken) {
    test::fake_shell shell;
    shell.release_after = 1 << 30;
    shell.add("tool");
    std::expected<void, std::string> result;
    const auto lines = log_of([&] { result = open_tool_window(shell, "https://a.example/", "A"); });
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(),
              "윈도우 생성 실패: the label \"tool\" is still in use by another window");
    EXPECT_EQ(lines.back(),
              "윈도우 생성 실패: the label \"tool\" is still in use by another window");
}

TEST(open_tool_window, bad_address_closes_the_old_window_and_opens_none) {
    test::fake_shell shell;
    shell.add("tool");
    std::expected<void, std::string> result;
    const auto lines = log_of([&] { result = open_tool_window(shell, "tools.velmora.net", "A"); });
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "URL 파싱 실패: relative URL without a base");
    EXPECT_EQ(shell.closed, std::vector<std::string>{"tool"});
    EXPECT_TRUE(shell.created.empty());
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "=== open_tool_window 호출 ===", "URL: tools.velmora.net", "Title: A",
                         "기존 tool 윈도우 닫기", "URL 파싱 실패: relative URL without a base"}));
}

TEST(toggle_fullscreen, twice_returns_to_the_former_state_and_passes_errors) {
    test::fake_shell shell;
    ASSERT_TRUE(toggle_fullscreen(shell, "main").has_value());
    EXPECT_TRUE(shell.fullscreen);
    ASSERT_TRUE(toggle_fullscreen(shell, "main").has_value());
    EXPECT_FALSE(shell.fullscreen);
    EXPECT_EQ(toggle_fullscreen(shell, "other").error(), "window not found");
}

TEST(share_script, is_thirteen_lines_byte_for_byte) {
    const std::string pad(12, ' ');
    const std::string expected =
        "\n" + pad + "Add-Type -AssemblyName PresentationCore,PresentationFramework\n" + pad +
        "\n" + pad +
        "$dataPackage = [Windows.ApplicationModel.DataTransfer.DataPackage, "
        "Windows.ApplicationModel.DataTransfer, ContentType=WindowsRuntime]::new()\n" +
        pad + "$dataPackage.SetText(\"say `\"hi`\"`nline 2 `$5\")\n" + pad +
        "$dataPackage.SetWebLink([Uri]::new(\"https://x.example/?a=`$b\"))\n" + pad +
        "$dataPackage.Properties.Title = \"T\nitle ``n\"\n" + pad +
        "$dataPackage.Properties.Description = \"say `\"hi`\"`nline 2 `$5\"\n" + pad + "\n" + pad +
        "[Windows.ApplicationModel.DataTransfer.Clipboard, Windows.ApplicationModel.DataTransfer, "
        "ContentType=WindowsRuntime]::SetContent($dataPackage)\n" +
        pad + "\n" + pad +
        "[System.Windows.MessageBox]::Show(\"클립보드에 복사되었습니다!`n`n메신저나 메일에 "
        "붙여넣기 "
        "하세요.\", \"공유\", \"OK\", \"Information\")\n" +
        pad;
    EXPECT_EQ(share_script("https://x.example/?a=$b", "T\nitle `n", "say \"hi\"\nline 2 $5"),
              expected);
}

class sharing : public test::services_fixture {};

TEST_F(sharing, starts_powershell_with_the_script_as_one_argument) {
    const std::string text = "it's \"great\"\n$HOME `x` \\\" done";
    ASSERT_TRUE(share_url(m_scripts, "https://x.example/", "제목", text).has_value());
    const auto recorded = wait_for_records(1);
    ASSERT_EQ(recorded.size(), 1U);
    test::expect_started(recorded[0], "powershell",
                         {"-ExecutionPolicy", "Bypass", "-Command",
                          share_script("https://x.example/", "제목", text)});
}

TEST_F(sharing, succeeds_whatever_the_script_does_later) {
    test::scoped_env status("BRENWICK_RECORDER_EXIT", "1");
    EXPECT_TRUE(share_url(m_scripts, "u", "t", "x").has_value());
    EXPECT_EQ(wait_for_records(1).size(), 1U);
}

}  // namespace
}  // namespace brenwick::services
