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
        {process_failure::renderer_unresponsive, recovery::reload},
        {process_failure::browser_exited, recovery::recreate},
        {process_failure::frame_renderer_exited, recovery::nothing},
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
    // A page that keeps failing (WebView2 reports an unresponsive page every
    // few seconds) tells the user once.
    EXPECT_EQ(policy.decide("main", process_failure::renderer_unresponsive, start + 35s),
              recovery::nothing);
    // Long after, the page comes back again.
    EXPECT_EQ(policy.decide("main", process_failure::renderer_exited, start + 95s),
              recovery::reload);
    EXPECT_EQ(policy.decide("main", process_failure::renderer_unresponsive, start + 96s),
              recovery::give_up);
}

}  // namespace
}  // namespace brenwick::shell
