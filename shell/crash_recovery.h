// What a window does when a process behind its webview fails: the page
// comes back by itself once, and a failure again soon after is told to the
// user instead of reloading in a loop. Both backends decide here; they only
// say which kind of process failed and carry the answer out.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <string_view>

namespace brenwick::shell {

enum class process_failure {
    renderer_exited,        // the top document's web process ended or crashed
    renderer_unresponsive,  // the top document's web process stopped answering
    frame_renderer_exited,  // a process of some frames only; the page stays
    browser_exited,         // the webview's browser process ended: the webview is gone
    other_exited,           // a helper process (GPU, utility) the runtime restarts itself
};

enum class recovery {
    nothing,   // the runtime copes, or the page is not affected
    reload,    // load the window's page again
    recreate,  // make the webview (and its environment) again, then its page
    give_up,   // tell the user; leave the window as it is
};

class crash_recovery {
public:
    using clock = std::chrono::steady_clock;

    // A second failure that needs recovery within `window` of the last one
    // that was recovered gives up; failures after that, until `window` has
    // passed, are left alone (the user has been told once).
    explicit crash_recovery(clock::duration window = std::chrono::seconds(60)) : m_window(window) {}

    // What to do about `failure` of the window labelled `label` at `now`.
    recovery decide(std::string_view label, process_failure failure, clock::time_point now);

private:
    clock::duration m_window;
    struct history {
        clock::time_point last;  // the last recovery, or the time it gave up
        bool gave_up = false;
    };
    std::map<std::string, history, std::less<>> m_history;
};

// The text of the message box that tells the user a window gave up.
std::string crash_message();

}  // namespace brenwick::shell
