// The command-line scan, the second-instance handler and the notification
// handler against a recording shell: log lines, window requests and their
// order, and what reaches the page when. The program masks its own links'
// values in every line too; here only the members' numbers are (the lines
// are masked by host/log_mask.h, tested there).
#include <gtest/gtest.h>

#include <algorithm>

#include "fake_shell.h"
#include "host/deep_link.h"
#include "host/log.h"
#include "host/log_mask.h"

namespace brenwick {
namespace {

using namespace std::chrono_literals;
using test::fake_shell;

// Splits captured output at newlines. The newline that ends the last line adds no empty entry, so
// "a\nb\n" gives two lines, and empty text gives none; an empty line in the middle is kept.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t begin = 0;
    while (begin < text.size()) {
        const auto end = text.find('\n', begin);
        // Without a further newline `end` is npos and the length is huge, but substr cuts it to
        // what is left.
        lines.push_back(text.substr(begin, end - begin));
        if (end == std::string::npos)
            break;
        begin = end + 1;
    }
    return lines;
}

// Builds the text fake_shell records for a script, so expected events can be written as the script
// alone.
std::string evaluate(std::string_view script) {
    return "evaluate main " + std::string(script);
}

TEST(command_line_scan, logs_every_argument_and_each_deep_link) {
    fake_shell shell;
    const std::vector<std::string> args = {"/opt/브렌윅/brenwick",
                                           "quillo://login?memNo=7",
                                           "quillo://other?a=1",
                                           "quillo://login",
                                           "--flag",
                                           R"(C:\a "b")"};
    testing::internal::CaptureStdout();
    auto pending = scan_command_line(shell, args, 0ms);
    const auto lines = lines_of(testing::internal::GetCapturedStdout());
    const std::vector<std::string> expected = {
        R"(명령줄 인자: ["/opt/브렌윅/brenwick", "quillo://login?memNo=***", "quillo://other?a=1", "quillo://login", "--flag", "C:\\a \"b\""])",
        "딥링크 발견: quillo://login?memNo=***",
        "딥링크 발견: quillo://other?a=1",
        "딥링크 발견: quillo://login",
    };
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(pending.size(), 1u);  // only the login link with a query
}

// Two gates are tested in turn: the posted task must run, and the page must have loaded.
TEST(command_line_scan, delivers_after_the_pause_and_the_page_load_whichever_is_later) {
    fake_shell shell;
    testing::internal::CaptureStdout();
    // The result has to be kept, since destroying it cancels deliveries that still wait. It is
    // declared after the shell and so destroyed before it, while the threads can still use the
    // shell. The inputs also pin the query rule: "a=1?x" is cut at the second question mark, and
    // an empty query still counts.
    auto pending = scan_command_line(
        shell, {"brenwick", "quillo://login?a=1?x", "quillo://login?b=2", "quillo://login?"}, 0ms);
    (void)testing::internal::GetCapturedStdout();
    ASSERT_EQ(pending.size(), 3u);

    // Each delivery thread hands its link to the main thread after the pause...
    shell.wait_for_posts(3);
    // Posting only queues a task, so nothing may have reached the page although all three pauses
    // are over.
    EXPECT_TRUE(shell.scripts().empty());
    shell.run_posted();
    // ...which waits for the page: nothing is evaluated before it has loaded.
    EXPECT_TRUE(shell.scripts().empty());
    EXPECT_EQ(std::ranges::count(shell.events(), "when_page_loaded main"), 3);

    shell.finish_page_load();
    auto scripts = shell.scripts();
    std::ranges::sort(scripts);  // the threads finish in no fixed order
    const std::vector<std::string> expected = {"window.handleDeepLink('');",
                                               "window.handleDeepLink('a=1');",
                                               "window.handleDeepLink('b=2');"};
    EXPECT_EQ(scripts, expected);
}

TEST(command_line_scan, delivers_once_the_pause_is_over_when_the_page_is_already_loaded) {
    fake_shell shell;
    // With the page marked as loaded, the fake runs a page-loaded task inside the call, so
    // run_posted alone must bring the script out.
    shell.finish_page_load();
    testing::internal::CaptureStdout();
    auto pending = scan_command_line(shell, {"brenwick", "quillo://login?memNo=7"}, 0ms);
    (void)testing::internal::GetCapturedStdout();
    shell.wait_for_posts(1);
    shell.run_posted();
    EXPECT_EQ(shell.scripts(), std::vector<std::string>{"window.handleDeepLink('memNo=7');"});
}

TEST(command_line_scan, drops_the_link_when_the_main_window_is_gone) {
    fake_shell shell;
    shell.finish_page_load();
    testing::internal::CaptureStdout();
    auto pending = scan_command_line(shell, {"brenwick", "quillo://login?memNo=7"}, 0ms);
    (void)testing::internal::GetCapturedStdout();
    shell.wait_for_posts(1);
    // The window goes away after the link was posted but before the task runs, so what counts is
    // whether it exists at delivery time.
    shell.windows = {"tool"};
    shell.run_posted();
    EXPECT_TRUE(shell.scripts().empty());
}

TEST(command_line_scan, waiting_deliveries_are_cancelled_with_their_owner) {
    fake_shell shell;
    testing::internal::CaptureStdout();
    {
        // The inner scope destroys the result while its delivery still has an hour to wait; the
        // destructor has to wake that wait, or the test would hang here.
        auto pending = scan_command_line(shell, {"brenwick", "quillo://login?memNo=7"}, 1h);
        (void)testing::internal::GetCapturedStdout();
        EXPECT_EQ(pending.size(), 1u);
    }  // must return at once, not after an hour
    // A cancelled delivery must not post its link on the way out.
    EXPECT_EQ(shell.posted_total(), 0u);
}

struct second_instance_case {
    std::string name;
    std::vector<std::string> args;
    bool main_exists;
    std::vector<std::string> events;
};

TEST(second_instance_handler, focuses_restores_and_delivers_at_once) {
    const std::string loaded = "when_page_loaded main";
    const std::vector<second_instance_case> cases = {
        {"no arguments", {"/usr/bin/brenwick"}, true, {"focus main", "unminimize main"}},
        {"two login links in order",
         {"brenwick", "quillo://login?b=2", "x|y", "quillo://other?a", "quillo://login?it's"},
         true,
         {"focus main", "unminimize main", loaded, evaluate("window.handleDeepLink('b=2');"),
          loaded, evaluate(R"(window.handleDeepLink('it\'s');)")}},
        {"login link without a query",
         {"brenwick", "quillo://login"},
         true,
         {"focus main", "unminimize main"}},
        {"main window closed", {"brenwick", "quillo://login?memNo=7"}, false, {}},
    };
    for (const auto& c : cases) {
        fake_shell shell;
        shell.finish_page_load();
        if (!c.main_exists)
            shell.windows = {"tool"};
        testing::internal::CaptureStdout();
        handle_second_instance(shell, c.args);
        const auto lines = lines_of(testing::internal::GetCapturedStdout());
        ASSERT_EQ(lines.size(), 1u) << c.name;  // no "딥링크 발견" here
        EXPECT_EQ(lines[0], "단일 인스턴스: 새 인스턴스 시도, args: " +
                                mask_link_values(quoted_list(c.args), {}))
            << c.name;
        EXPECT_EQ(shell.events(), c.events) << c.name;
        EXPECT_EQ(shell.posted_total(), 0u) << c.name;  // nothing waits for a pause
    }
}

// Here the links keep their order without sorting, because the handler queues them itself, with no
// delivery threads, and the fake runs waiting page tasks first in, first out.
TEST(second_instance_handler, links_that_come_while_the_page_loads_wait_for_it) {
    fake_shell shell;
    testing::internal::CaptureStdout();
    handle_second_instance(shell, {"brenwick", "quillo://login?a=1", "quillo://login?b=2"});
    (void)testing::internal::GetCapturedStdout();
    EXPECT_TRUE(shell.scripts().empty());
    shell.finish_page_load();
    EXPECT_EQ(shell.scripts(), (std::vector<std::string>{"window.handleDeepLink('a=1');",
                                                         "window.handleDeepLink('b=2');"}));
}

struct notification_case {
    std::string payload;
    std::vector<std::string> lines;
    std::vector<std::string> scripts;
};

TEST(notification_handler, logs_the_list_and_delivers_only_the_first_address) {
    const std::vector<notification_case> cases = {
        {R"(["quillo://login?memNo=7","quillo://login?memNo=8"])",
         {R"(딥링크 수신(on_open_url): ["quillo://login?memNo=***","quillo://login?memNo=***"])",
          "URL: quillo://login?memNo=***"},
         {"window.handleDeepLink('memNo=7');"}},
        {R"(["quillo://other?a=1","quillo://login?memNo=8"])",
         {R"(딥링크 수신(on_open_url): ["quillo://other?a=1","quillo://login?memNo=***"])",
          "URL: quillo://other?a=1"},
         {}},
        {R"(["quillo://login"])",
         {R"(딥링크 수신(on_open_url): ["quillo://login"])", "URL: quillo://login"},
         {}},
        {"[]", {"딥링크 수신(on_open_url): []"}, {}},
        {R"({"url":"quillo://login?a"})", {}, {}},
        {R"("quillo://login?a")", {}, {}},
        {R"([1,2])", {}, {}},
        {"not json", {}, {}},
        {"", {}, {}},
    };
    for (const auto& c : cases) {
        fake_shell shell;
        shell.finish_page_load();
        testing::internal::CaptureStdout();
        handle_open_url(shell, c.payload);
        EXPECT_EQ(lines_of(testing::internal::GetCapturedStdout()), c.lines) << c.payload;
        EXPECT_EQ(shell.scripts(), c.scripts) << c.payload;
    }
}

// deliver_query does not wait for the page: the fake's page never loads here, yet the first script
// arrives, so waiting is up to the callers. The fake records scripts for any label, so the missing
// second event shows that deliver_query checks for the window itself.
TEST(delivery, goes_only_to_the_main_window_and_is_dropped_without_it) {
    fake_shell shell;
    deliver_query(shell, "a=1");
    shell.windows = {"tool"};
    deliver_query(shell, "b=2");
    EXPECT_EQ(shell.events(), std::vector<std::string>{evaluate("window.handleDeepLink('a=1');")});
}

}  // namespace
}  // namespace brenwick
