// What each kind of process failure leads to, and how a failure soon after
// another stops the reloading.
#include "shell/crash_recovery.h"

#include <gtest/gtest.h>

namespace brenwick::shell {
namespace {

using namespace std::chrono_literals;
using clock = crash_recovery::clock;

TEST(crash_recovery, each_kind_of_failure_has_its_answer) {
    struct failure_case {
        process_failure failure;
        recovery answer;
    };
    const failure_case cases[] = {
        {process_failure::renderer_exited, recovery::reload},
        // A busy page is waited for (hang_watch), never reloaded here.
        {process_failure::renderer_unresponsive, recovery::nothing},
        {process_failure::browser_exited, recovery::recreate},
        {process_failure::frame_renderer_exited, recovery::nothing},
        {process_failure::gpu_exited, recovery::nothing},
        {process_failure::other_exited, recovery::nothing},
    };
    const auto now = clock::now();
    for (const auto& c : cases) {
        crash_recovery policy;
        EXPECT_EQ(policy.decide("main", c.failure, now), c.answer) << static_cast<int>(c.failure);
    }
}

TEST(crash_recovery, a_second_failure_soon_after_gives_up_instead_of_looping) {
    crash_recovery policy(60s);
    const auto start = clock::now();
    EXPECT_EQ(policy.decide("main", process_failure::renderer_exited, start), recovery::reload);
    // Failures the runtime copes with do not count.
    EXPECT_EQ(policy.decide("main", process_failure::other_exited, start + 1s), recovery::nothing);
    // Another window has its own count.
    EXPECT_EQ(policy.decide("tool", process_failure::renderer_exited, start + 2s),
              recovery::reload);
    EXPECT_EQ(policy.decide("main", process_failure::browser_exited, start + 30s),
              recovery::give_up);
    // A page that keeps failing tells the user once.
    EXPECT_EQ(policy.decide("main", process_failure::renderer_exited, start + 35s),
              recovery::nothing);
    // Long after, the page comes back again.
    EXPECT_EQ(policy.decide("main", process_failure::renderer_exited, start + 95s),
              recovery::reload);
    // A busy page in between neither counts nor gives up.
    EXPECT_EQ(policy.decide("main", process_failure::renderer_unresponsive, start + 96s),
              recovery::nothing);
    EXPECT_EQ(policy.decide("main", process_failure::renderer_exited, start + 97s),
              recovery::give_up);
}

TEST(hang_watch, a_busy_page_is_waited_for_and_asked_about_once_per_hang) {
    // WebView2 repeats its report every few seconds while the page is busy.
    struct report_case {
        const char* what;
        clock::duration at;  // since the first report
        hang_answer answer;
    };
    const report_case reports[] = {
        {"the first report starts a wait", 0s, hang_answer::wait},
        {"still busy, not long yet", 4s, hang_answer::nothing},
        {"still busy, not long yet", 8s, hang_answer::nothing},
        {"busy for 10 s: the user is asked", 12s, hang_answer::ask},
        {"the same hang is not asked about again", 16s, hang_answer::nothing},
        {"nor later while the reports go on", 28s, hang_answer::nothing},
        {"the reports had stopped: a new hang", 60s, hang_answer::wait},
        {"the new hang is asked about in its turn", 71s, hang_answer::ask},
    };
    hang_watch hangs(10s, 15s);
    const auto start = clock::now();
    for (const report_case& report : reports)
        EXPECT_EQ(hangs.report("main", start + report.at), report.answer) << report.what;
    EXPECT_TRUE(hangs.asked("main"));
    // Each window has its own hang; an ended hang starts anew.
    EXPECT_EQ(hangs.report("tool", start + 72s), hang_answer::wait);
    hangs.end("main");
    EXPECT_FALSE(hangs.asked("main"));
    EXPECT_EQ(hangs.report("main", start + 73s), hang_answer::wait);
    EXPECT_EQ(hangs.report("main", start + 80s), hang_answer::nothing);
}

TEST(gpu_exit_watch, several_gpu_exits_within_a_minute_make_the_webviews_again) {
    struct exit_case {
        const char* what;
        clock::duration at;
        bool recreate;
    };
    const exit_case exits[] = {
        {"one exit: the runtime starts another GPU process", 0s, false},
        {"a second within the minute", 20s, false},
        {"a third within the minute: made again", 40s, true},
        {"the count starts afresh", 45s, false},
        {"the exit at 45 s is over a minute old", 110s, false},
        {"a second within the minute", 120s, false},
        {"three within the minute", 130s, true},
    };
    gpu_exit_watch watch(3, 60s);
    const auto start = clock::now();
    for (const exit_case& exit : exits)
        EXPECT_EQ(watch.exited(start + exit.at), exit.recreate) << exit.what;
}

}  // namespace
}  // namespace brenwick::shell
