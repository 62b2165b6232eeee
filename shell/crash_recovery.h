// What a window does when a process behind its webview fails: the page
// comes back by itself once, and a failure again soon after is told to the
// user instead of reloading in a loop. A page that stops answering has not
// failed: it is waited for (hang_watch below), and only the user decides to
// load it again. Both backends decide here; they only say which kind of
// process failed and carry the answer out.
#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <string>
#include <string_view>

namespace brenwick::shell {

enum class process_failure {
    renderer_exited,        // the top document's web process ended or crashed
    renderer_unresponsive,  // the top document's web process stopped answering
    frame_renderer_exited,  // a process of some frames only; the page stays
    browser_exited,         // the webview's browser process ended: the webview is gone
    gpu_exited,             // the GPU process ended; the runtime starts another (gpu_exit_watch)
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
    // An unresponsive page is nothing here (see hang_watch) and does not
    // count as a failure.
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

enum class hang_answer {
    nothing,  // the hang goes on as before
    wait,     // a new hang: wait for the page, nothing to show yet
    ask,      // the page has been busy for long: ask the user, once per hang
};

// The hangs of each window's page. WebView2 reports a page that stops
// answering again every few seconds until it answers, and says nothing when
// it does: a hang ends when the reports stop for `gap`, when the page's
// process exits or when the page loads again (end()).
class hang_watch {
public:
    using clock = std::chrono::steady_clock;

    explicit hang_watch(clock::duration patience = std::chrono::seconds(10),
                        clock::duration gap = std::chrono::seconds(15))
        : m_patience(patience), m_gap(gap) {}

    // A report that the page of the window labelled `label` does not answer.
    hang_answer report(std::string_view label, clock::time_point now);

    // True while the window's hang has been asked about and not ended.
    bool asked(std::string_view label) const;

    // The window's page answers again, was loaded again or its process
    // exited: the next report starts a new hang.
    void end(std::string_view label);

private:
    clock::duration m_patience;
    clock::duration m_gap;
    struct hang {
        clock::time_point start;
        clock::time_point last;
        bool asked = false;
    };
    std::map<std::string, hang, std::less<>> m_hangs;
};

// The GPU process's exits. The runtime starts a new GPU process by itself
// and most exits pass unseen, but some (a graphics context lost around
// sleep, a driver update) leave the webview blank for good: several exits
// within `window` make the webview again.
class gpu_exit_watch {
public:
    using clock = std::chrono::steady_clock;

    explicit gpu_exit_watch(int exits = 3, clock::duration window = std::chrono::seconds(60))
        : m_exits(exits), m_window(window) {}

    // An exit at `now`: true when the webviews are to be made again (the
    // count starts afresh then).
    bool exited(clock::time_point now);

private:
    int m_exits;
    clock::duration m_window;
    std::deque<clock::time_point> m_recent;
};

// The question for the user about a page that has been busy for long: yes
// waits, no loads the page again.
std::string hang_question();

}  // namespace brenwick::shell
