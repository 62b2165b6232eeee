#include "platform/single_instance_retry.h"

#include <algorithm>
#include <thread>
#include <utility>

namespace brenwick::platform::detail {
namespace {

using steady = std::chrono::steady_clock;

// How long a later launch pauses before it tries the lock and the hand-over
// again: short, as the running instance is only a moment from listening or
// from letting go.
constexpr std::chrono::milliseconds k_retry_pause{10};

}  // namespace

instance_decision independent(std::string reason) {
    return {instance_role::independent, nullptr, std::move(reason)};
}

std::optional<instance_decision> take_lock_or_hand_over(
    const std::function<lock_attempt()>& try_lock,
    const std::function<hand_over_attempt(steady::time_point deadline)>& try_hand_over,
    std::chrono::milliseconds answer_timeout) {
    const auto deadline = steady::now() + answer_timeout;
    for (;;) {
        auto locked = try_lock();
        if (locked.outcome == lock_outcome::taken)
            return std::nullopt;
        if (locked.outcome == lock_outcome::failed)
            return independent(std::move(locked.reason));
        auto tried = try_hand_over(deadline);
        if (tried.outcome == hand_over_outcome::handed_over)
            return instance_decision{instance_role::handed_over, nullptr, {}};
        if (tried.outcome == hand_over_outcome::give_up)
            return independent(std::move(tried.reason));
        if (steady::now() >= deadline) {
            return independent("the lock stayed held without a listening instance for " +
                               std::to_string(answer_timeout.count()) + " ms (" + tried.reason +
                               ")");
        }
        std::this_thread::sleep_for(
            std::min<steady::duration>(k_retry_pause, deadline - steady::now()));
    }
}

}  // namespace brenwick::platform::detail
