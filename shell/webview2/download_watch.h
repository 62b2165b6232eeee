// The downloads the runtime runs for the shell's webviews, each followed
// from DownloadStarting to its end, so that the window knows whether
// closing would lose one (shell/close_guard.h).
//
// What the runtime does and this relies on: an accepted download's
// ICoreWebView2DownloadOperation is in progress (paused ones too) until it
// is interrupted (a broken connection, a full disk, Cancel, the browser
// process ending) or completed, and StateChanged is raised on the UI
// thread at each change. A webview that closes takes its downloads'
// events with it: the runtime raises no StateChanged for them any more,
// although the download goes on while another webview of the environment
// keeps the browser process running; with the environment's last webview
// the browser process ends and its downloads are interrupted unheard
// (USER_SHUTDOWN, which the runtime cannot resume). An interrupted
// download that the user resumes from the runtime's flyout is no longer
// followed.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/webview2/com.h"

namespace brenwick::shell::webview2 {

class download_watch {
public:
    // `ended(completed)` hears of each followed download's end once: whole
    // or not; UI thread, inside the runtime's event or a call below.
    explicit download_watch(std::function<void(bool completed)> ended);
    download_watch(const download_watch&) = delete;
    download_watch& operator=(const download_watch&) = delete;
    // Stops listening; nothing more is reported.
    ~download_watch();

    // Follows `operation`, started in the window `label`, while it is in
    // progress; false when it is not (already ended, or the runtime
    // refused the subscription), and then it is not counted.
    bool follow(std::string_view label, ICoreWebView2DownloadOperation* operation);
    // Cancels every download followed; each ends (not whole) as the
    // runtime reports it, or with its window's webview.
    void cancel_all();
    // The webview of the window `label` closes: its downloads can no longer
    // be heard of and end here (not whole).
    void forget_window(std::string_view label);
    std::size_t running() const { return m_followed.size(); }

private:
    struct followed {
        std::string label;
        com_ptr<ICoreWebView2DownloadOperation> operation;
        EventRegistrationToken token{};
    };
    void on_state_changed(ICoreWebView2DownloadOperation* operation);

    std::function<void(bool)> m_ended;
    std::vector<followed> m_followed;
};

}  // namespace brenwick::shell::webview2
