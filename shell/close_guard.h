// Whether the launcher's window may close while files are being
// downloaded. Both backends count the downloads of every window here and
// ask before the window closes on one that runs: closing would end the
// webview's processes, and with them the download, without a word.
//
// The teacher is asked once per attempt to close ("wait until it is
// done?"). Yes keeps the window open and closes it by itself once the last
// download has finished whole; a download that fails meanwhile leaves it
// open, so that she sees the failure. No closes it at once and the
// downloads are cancelled. A close asked for again while the question is
// shown does nothing more. The backends carry the answers out: they show
// the question, cancel the downloads and close the window.
#pragma once

#include <cstddef>
#include <string>

namespace brenwick::shell {

// What a request to close the window leads to.
enum class close_verdict {
    close,    // nothing is downloaded: the window closes as always
    ask,      // ask the question (close_question) and report the answer
    nothing,  // the question is already shown: this request is dropped
};

// What the teacher's answer leads to.
enum class close_outcome {
    stay,              // she waits: the window stays (and may close later)
    close,             // close now; nothing runs any more
    cancel_and_close,  // cancel the downloads that run, then close
};

class close_guard {
public:
    // A download was accepted and is now running.
    void download_started();
    // A download that was running ended, whole (`completed`) or not
    // (failed, cancelled, or lost with its webview). True when the window
    // should close now: the teacher chose to wait and nothing runs any
    // more.
    bool download_ended(bool completed);
    // The downloads running now.
    std::size_t running() const { return m_running; }

    // The teacher (or the desktop) asks the window to close.
    close_verdict close_requested();
    // Her answer to the question: wait (true) or close anyway (false).
    close_outcome answered(bool wait);
    // The question is on screen.
    bool asking() const { return m_asking; }
    // She chose to wait, and the window closes once the downloads end.
    bool waiting() const { return m_waiting; }

private:
    std::size_t m_running = 0;
    bool m_asking = false;
    bool m_waiting = false;
};

// The question, in the teacher's words, for `running` downloads; yes is
// "wait", no is "close anyway".
std::string close_question(std::size_t running);

}  // namespace brenwick::shell
