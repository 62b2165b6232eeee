// The later launch's loop that both platforms share: while another instance
// holds the lock, hand the message over to it; when it does not listen yet
// or any more (starting, or going away), try the lock and the hand-over
// again in turn until one works or the answer timeout passes. Each platform
// passes in its own two steps (flock and the socket on POSIX, the mutex and
// the window on Windows).
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "platform/single_instance.h"

namespace brenwick::platform::detail {

// What one try to take the lock came to.
enum class lock_outcome {
    taken,   // this process holds the lock now
    held,    // another instance holds it
    failed,  // the lock cannot be used at all
};

struct lock_attempt {
    lock_outcome outcome = lock_outcome::failed;
    std::string reason;  // for failed
};

// What one try to hand the message over came to.
enum class hand_over_outcome {
    handed_over,  // the running instance answered
    try_again,    // nobody listens, or the message was not taken
    give_up,      // no answer in time, a foreign peer, or an error
};

struct hand_over_attempt {
    hand_over_outcome outcome = hand_over_outcome::give_up;
    std::string reason;  // for try_again and give_up
};

// A decision to run on without a lock or a listener, for `reason`.
instance_decision independent(std::string reason);

// Tries `try_lock`, and while another holds the lock `try_hand_over` (given
// the deadline its waits must keep), pausing briefly between rounds, within
// `answer_timeout`. Nothing when the lock was taken (the caller becomes the
// running instance); else handed_over, or independent with the reason.
std::optional<instance_decision> take_lock_or_hand_over(
    const std::function<lock_attempt()>& try_lock,
    const std::function<hand_over_attempt(std::chrono::steady_clock::time_point deadline)>&
        try_hand_over,
    std::chrono::milliseconds answer_timeout);

}  // namespace brenwick::platform::detail
