// Closing the launcher's window while a file is being downloaded. Closing
// it closes every webview, and with the last one the runtime ends its
// browser process and interrupts the downloads without a word; so the
// teacher is asked first (shell/close_guard.h), in a message box over the
// window, once per attempt. Only the launcher's window asks: it is the one
// whose closing ends the program.
#include <string>

#include "shell/webview2/dialogs.h"
#include "shell/webview2/shell_log.h"
#include "shell/webview2/webview2_shell.h"

namespace brenwick::shell::webview2 {

bool webview2_shell::may_close(window_entry& window, WPARAM how) {
    if (how == k_close_unasked || window.label != k_main_window || !m_running)
        return true;
    switch (m_close_guard.close_requested()) {
        case close_verdict::close:
            return true;
        case close_verdict::nothing:
            return false;
        case close_verdict::ask:
            // Not inside WM_CLOSE: the box runs a loop of its own, and the
            // close may have come from inside the runtime's key handling.
            post([this] { ask_about_closing(); });
            return false;
    }
    return true;
}

void webview2_shell::ask_about_closing() {
    auto* launcher = entry(k_main_window);
    if (!launcher)
        return;
    dialog_request question;
    question.kind = dialog_kind::ask;
    question.level = "warning";
    question.text = close_question(m_close_guard.running());
    const auto answer = ask(launcher->hwnd, question);
    const bool wait = answer && answer->is_boolean() && answer->get<bool>();
    switch (m_close_guard.answered(wait)) {
        case close_outcome::stay:
            shell_log(m_options, "closing waits for " + std::to_string(m_downloads.running()) +
                                     " download(s), as the user chose");
            return;
        case close_outcome::cancel_and_close:
            shell_log(m_options, "closing cancels " + std::to_string(m_downloads.running()) +
                                     " download(s), as the user chose");
            // Cancelled as her choice (USER_CANCELED), not left to the end
            // of the browser process.
            m_downloads.cancel_all();
            break;
        case close_outcome::close:
            break;
    }
    close_launcher_unasked();
}

void webview2_shell::close_launcher_unasked() {
    if (auto* launcher = entry(k_main_window))
        ::PostMessageW(launcher->hwnd, WM_CLOSE, k_close_unasked, 0);
}

void webview2_shell::on_download_accepted(const std::string& label,
                                          ICoreWebView2DownloadOperation* download) {
    if (m_downloads.follow(label, download))
        m_close_guard.download_started();
}

void webview2_shell::on_download_ended(bool completed) {
    const bool close_now = m_close_guard.download_ended(completed);
    if (close_now) {
        shell_log(m_options, "the downloads have finished: the window closes, as the user chose");
        // Not inside the runtime's event.
        post([this] { close_launcher_unasked(); });
    }
    // A newer runtime version waits for the downloads too.
    if (m_running)
        post([this] { take_new_version_when_idle(); });
}

}  // namespace brenwick::shell::webview2
