// The later launch's loop that both platforms share, against scripted lock
// and hand-over steps: which step runs when, and the decision each sequence
// comes to.
#include "platform/single_instance_retry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brenwick::platform::detail {
namespace {

using namespace std::chrono_literals;

struct retry_case {
    const char* what;
    std::vector<lock_attempt> locks;            // one per round, in order
    std::vector<hand_over_attempt> hand_overs;  // one per round the lock is held
    bool lock_taken;                            // the caller becomes the running instance
    instance_role role;                         // else the decision
    std::string reason;
};

TEST(take_lock_or_hand_over, tries_the_lock_and_the_hand_over_in_turn_until_one_settles) {
    using enum lock_outcome;
    using enum hand_over_outcome;
    const retry_case cases[] = {
        {"the lock is free", {{taken, {}}}, {}, true, instance_role::primary, ""},
        {"the holder takes the message",
         {{held, {}}},
         {{handed_over, {}}},
         false,
         instance_role::handed_over,
         ""},
        {"the holder goes away and frees the lock",
         {{held, {}}, {held, {}}, {taken, {}}},
         {{try_again, "not listening"}, {try_again, "closed unanswered"}},
         true,
         instance_role::primary,
         ""},
        {"the holder starts listening",
         {{held, {}}, {held, {}}},
         {{try_again, "not listening"}, {handed_over, {}}},
         false,
         instance_role::handed_over,
         ""},
        {"the holder does not answer",
         {{held, {}}},
         {{give_up, "no answer"}},
         false,
         instance_role::independent,
         "no answer"},
        {"the lock cannot be used",
         {{failed, "flock: bad"}},
         {},
         false,
         instance_role::independent,
         "flock: bad"},
    };
    for (const auto& c : cases) {
        std::size_t locks = 0;
        std::size_t hand_overs = 0;
        const auto decided = take_lock_or_hand_over(
            [&] { return c.locks.at(locks++); },
            [&](std::chrono::steady_clock::time_point) { return c.hand_overs.at(hand_overs++); },
            10s);
        EXPECT_EQ(locks, c.locks.size()) << c.what;
        EXPECT_EQ(hand_overs, c.hand_overs.size()) << c.what;
        EXPECT_EQ(!decided.has_value(), c.lock_taken) << c.what;
        if (decided) {
            EXPECT_EQ(decided->role, c.role) << c.what;
            EXPECT_EQ(decided->reason, c.reason) << c.what;
            EXPECT_FALSE(decided->primary) << c.what;
        }
    }
}

// Past the answer timeout a held lock without a listener leaves the launch
// to run on by itself, saying how long it waited and for what.
TEST(take_lock_or_hand_over, a_lock_held_without_a_listener_past_the_timeout_gives_up) {
    const auto decided = take_lock_or_hand_over(
        [] {
            return lock_attempt{lock_outcome::held, {}};
        },
        [](std::chrono::steady_clock::time_point) {
            return hand_over_attempt{hand_over_outcome::try_again, "not listening"};
        },
        0ms);
    ASSERT_TRUE(decided.has_value());
    EXPECT_EQ(decided->role, instance_role::independent);
    EXPECT_EQ(decided->reason,
              "the lock stayed held without a listening instance for 0 ms (not listening)");
}

}  // namespace
}  // namespace brenwick::platform::detail
