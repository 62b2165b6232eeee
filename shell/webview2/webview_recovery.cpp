// What the window shell does when the runtime's processes fail or change:
// a crashed page reloaded, a busy one waited for and asked about, a GPU
// process that keeps ending, the browser process gone, a newer runtime
// version taken when nothing is open; and the message boxes it counts.
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/utf8_path.h"
#include "shell/browser_process.h"
#include "shell/webview2/dialogs.h"
#include "shell/webview2/shell_log.h"
#include "shell/webview2/webview2_shell.h"

namespace brenwick::shell::webview2 {

void webview2_shell::on_process_failed(const std::string& label, process_failure failure,
                                       std::optional<int> exit_code) {
    if (failure == process_failure::renderer_unresponsive) {
        on_unresponsive(label);
        return;
    }
    if (failure == process_failure::gpu_exited) {
        on_gpu_exited(exit_code);
        return;
    }
    if (failure == process_failure::renderer_exited)
        m_hangs.end(label);
    // Every webview of the environment reports its browser process's exit:
    // the first report makes them all again, the others find it under way.
    if (failure == process_failure::browser_exited && !m_environment)
        return;
    const std::string key = failure == process_failure::browser_exited ? "" : label;
    switch (m_crashes.decide(key, failure, crash_recovery::clock::now())) {
        case recovery::reload:
            reload_page(label);
            break;
        case recovery::recreate:
            recreate_webviews();
            break;
        case recovery::give_up: {
            auto* shown = entry(label);
            tell(shown ? shown->hwnd : nullptr, crash_message());
            break;
        }
        case recovery::nothing:
            break;
    }
}

void webview2_shell::on_gpu_exited(std::optional<int> exit_code) {
    // Every webview of the environment reports the one GPU process: the
    // reports of one exit come together, and count once.
    const auto now = gpu_exit_watch::clock::now();
    if (m_last_gpu_exit && now - *m_last_gpu_exit < std::chrono::milliseconds(500))
        return;
    m_last_gpu_exit = now;
    shell_log(m_options,
              "the GPU process exited" +
                  (exit_code ? " with code " + std::to_string(*exit_code) : std::string()) +
                  "; the runtime starts another");
    if (!m_environment || !m_gpu_exits.exited(now))
        return;
    // A GPU process that keeps ending can leave the webviews blank for
    // good: they are made again (the profile keeps the login).
    shell_log(m_options, "the GPU process exited again and again: making the webviews again");
    recreate_webviews();
}

void webview2_shell::on_unresponsive(const std::string& label) {
    switch (m_hangs.report(label, hang_watch::clock::now())) {
        case hang_answer::wait:
            // Reloading would lose the teacher's work in the tool; a long
            // script or a busy machine usually lets go by itself.
            shell_log(m_options,
                      "the page of the window \"" + label + "\" does not answer: waiting");
            break;
        case hang_answer::ask:
            shell_log(m_options, "the page of the window \"" + label +
                                     "\" still does not answer: asking whether to wait");
            // Not inside the runtime's event: the box runs a loop of its own.
            post([this, label] { ask_about_hang(label); });
            break;
        case hang_answer::nothing:
            break;
    }
}

void webview2_shell::ask_about_hang(const std::string& label) {
    auto* shown = entry(label);
    if (!shown)
        return;
    dialog_request question;
    question.kind = dialog_kind::ask;
    question.level = "warning";
    question.text = hang_question();
    const auto answer = ask(shown->hwnd, question);
    const bool wait = answer && answer->is_boolean() && answer->get<bool>();
    // The page may have answered, loaded or crashed (and been reloaded)
    // while the question was open: then nothing is left to do.
    if (wait || !m_hangs.asked(label))
        return;
    shell_log(m_options,
              "the page of the window \"" + label + "\" is loaded again, as the user chose");
    m_hangs.end(label);
    reload_page(label);
}

void webview2_shell::reload_page(const std::string& label) {
    if (auto* shown = entry(label); shown && shown->binding) {
        page_load_started(*shown);
        shown->binding->reload();
    }
}

void webview2_shell::recreate_webviews() {
    // The runtime has closed every webview with its browser process: each
    // window gets a new one, from a new environment, showing its page again.
    close_webviews();
    start_environment();
}

void webview2_shell::close_webviews() {
    for_each_window([this](window_record& window) {
        auto& shown = as_entry(window);
        if (shown.binding) {
            shown.binding->detach();
            shown.binding.reset();
        }
        if (shown.controller) {
            (void)shown.controller->remove_AcceleratorKeyPressed(shown.window_keys);
            (void)shown.controller->Close();
            shown.controller = {};
        }
        m_downloads.forget_window(shown.label);
        page_load_started(window);
    });
    if (m_environment)
        (void)m_environment->remove_NewBrowserVersionAvailable(m_new_version);
    if (auto v5 =
            query<ICoreWebView2Environment5>(m_environment.get(), IID_ICoreWebView2Environment5))
        (void)v5->remove_BrowserProcessExited(m_browser_exit);
    m_environment = {};
}

void webview2_shell::watch_for_new_version() {
    (void)m_environment->add_NewBrowserVersionAvailable(
        make_handler<ICoreWebView2NewBrowserVersionAvailableEventHandler>(
            IID_ICoreWebView2NewBrowserVersionAvailableEventHandler,
            [this](ICoreWebView2Environment*, IUnknown*) {
                if (!std::exchange(m_update_waiting, true))
                    shell_log(m_options,
                              "a new WebView2 runtime version is installed: the webviews move to "
                              "it when no tool and no dialog is open");
                post([this] { take_new_version_when_idle(); });
                return S_OK;
            })
            .get(),
        &m_new_version);
}

bool webview2_shell::idle() {
    bool tool_open = false;
    for_each_window([&](window_record& window) { tool_open = tool_open || !window.app_window; });
    // Making the webviews again would interrupt a download.
    return !tool_open && m_dialogs == 0 && m_downloads.running() == 0 && m_environment &&
           !m_creation_pending && m_running;
}

void webview2_shell::take_new_version_when_idle() {
    if (!m_update_waiting || !idle())
        return;
    m_update_waiting = false;
    shell_log(m_options, "making the webviews again with the new WebView2 runtime version");
    // Only an environment made once the old one's browser process has
    // ended uses the new version: its webviews close first, and the new
    // environment is asked for when the runtime says the process is gone.
    com_ptr<ICoreWebView2Environment> retiring = m_environment;
    close_webviews();
    auto v5 = query<ICoreWebView2Environment5>(retiring.get(), IID_ICoreWebView2Environment5);
    if (!v5) {
        start_environment();
        return;
    }
    m_retiring = v5;
    (void)v5->add_BrowserProcessExited(
        make_handler<ICoreWebView2BrowserProcessExitedEventHandler>(
            IID_ICoreWebView2BrowserProcessExitedEventHandler,
            [this](ICoreWebView2Environment*, ICoreWebView2BrowserProcessExitedEventArgs*) {
                post([this] { start_after_retiring(); });
                return S_OK;
            })
            .get(),
        &m_retiring_exit);
    // A browser process that another program's webview keeps alive never
    // ends for us: the windows are not left without a webview for long.
    m_tasks->post_after(std::chrono::seconds(10), [this] { start_after_retiring(); });
}

void webview2_shell::start_after_retiring() {
    if (!m_retiring)
        return;
    (void)m_retiring->remove_BrowserProcessExited(m_retiring_exit);
    m_retiring = {};
    start_environment();
}

void webview2_shell::watch_browser_exit() {
    m_browser_exited = false;
    auto v5 = query<ICoreWebView2Environment5>(m_environment.get(), IID_ICoreWebView2Environment5);
    if (!v5)
        return;
    // The runtime raises it through this thread's message loop once the
    // process has ended, which is when the user data folder is free again;
    // a process that ends fast does so before the loop has ended.
    (void)v5->add_BrowserProcessExited(
        make_handler<ICoreWebView2BrowserProcessExitedEventHandler>(
            IID_ICoreWebView2BrowserProcessExitedEventHandler,
            [this](ICoreWebView2Environment* sender, ICoreWebView2BrowserProcessExitedEventArgs*) {
                if (m_environment && sender == m_environment.get())
                    m_browser_exited = true;
                return S_OK;
            })
            .get(),
        &m_browser_exit);
}

void webview2_shell::record_browser_exit() {
    if (!m_environment || m_options.profile_data_dir.empty())
        return;
    // The webviews closed just now: the event may still be to come. A
    // process another program's webview keeps alive never ends for us, and
    // the program does not wait long for it.
    const ULONGLONG deadline = ::GetTickCount64() + 3000;
    while (!m_browser_exited && ::GetTickCount64() < deadline) {
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        MSG message{};
        while (!m_browser_exited && ::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }
    if (auto v5 =
            query<ICoreWebView2Environment5>(m_environment.get(), IID_ICoreWebView2Environment5))
        (void)v5->remove_BrowserProcessExited(m_browser_exit);
    if (!m_browser_exited) {
        shell_log(m_options, "the WebView2 browser process had not ended when the program did");
        return;
    }
    const auto marker =
        shell::browser_exit_marker(platform::path_from_utf8(m_options.profile_data_dir));
    (void)platform::write_file(marker, {});
}

void webview2_shell::tell(HWND owner, const std::string& text) {
    ++m_dialogs;
    show_error(owner, text);
    dialog_closed();
}

result webview2_shell::ask(HWND owner, const dialog_request& request) {
    ++m_dialogs;
    auto answer = webview2::show_dialog(owner, request);
    dialog_closed();
    return answer;
}

void webview2_shell::dialog_closed() {
    --m_dialogs;
    post([this] { take_new_version_when_idle(); });
}

}  // namespace brenwick::shell::webview2
