// The Win32 + WebView2 backend of the window shell.
//
// One top-level window per label, each hosting one WebView2 controller; all
// on the thread that runs the message loop. The start-up sequence, the
// window table, the page-loaded queue, the script gate and the bridge's
// router are the shared base's (shell/window_shell_base.h); tasks from other threads reach the loop
// through a message-only window (ui_task_queue.h). The runtime is found
// through the SDK's loader DLL (runtime.h); one environment serves every
// window, and each webview's settings, events and address rules are held
// by a webview_binding (webview_binding.h), which knows nothing of windows.
// The window procedure is in window_proc.cpp, what happens when the
// runtime's processes fail or change in webview_recovery.cpp, closing the
// launcher while a download runs in close_with_downloads.cpp, the icon in
// window_icon.cpp, placement and full screen in native_windows.cpp.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/bridge_router.h"
#include "shell/close_guard.h"
#include "shell/crash_recovery.h"
#include "shell/shell.h"
#include "shell/webview2/com.h"
#include "shell/webview2/download_watch.h"
#include "shell/webview2/runtime.h"
#include "shell/webview2/ui_task_queue.h"
#include "shell/webview2/webview_binding.h"
#include "shell/window_shell_base.h"

namespace brenwick::shell::webview2 {

// One native window with its webview.
struct window_entry final : window_record {
    std::string url;
    HWND hwnd = nullptr;                  // destroyed by the window's own close handling
    std::optional<window_size> min_size;  // logical pixels
    WINDOWPLACEMENT placement_before_fullscreen{};
    LONG_PTR style_before_fullscreen = 0;
    com_ptr<ICoreWebView2Controller> controller;
    EventRegistrationToken window_keys{};  // the controller's key handler
    std::shared_ptr<webview_binding> binding;
};

// The window entries are all of this backend's kind.
inline window_entry& as_entry(window_record& window) {
    return static_cast<window_entry&>(window);
}
inline const window_entry& as_entry(const window_record& window) {
    return static_cast<const window_entry&>(window);
}

// The class of the shell's top-level windows.
inline constexpr wchar_t k_window_class[] = L"BrenwickWebViewWindow";

// WM_CLOSE's wparam when the shell itself closes a window that must go
// (its webview failed, the teacher has answered): no question is asked.
inline constexpr WPARAM k_close_unasked = 0xB5E1;

// `logical` pixels at `dpi`.
inline int scaled(int logical, UINT dpi) {
    return ::MulDiv(logical, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI);
}

// How the shell finds the runtime's environment factory: the loader DLL's
// (runtime.h), or a stand-in for the tests.
using runtime_finder = std::function<std::expected<create_environment_fn, runtime_failure>()>;

// How long a busy page is waited for before the user is asked, and the
// silence after the runtime's last report that ends a hang (the runtime
// repeats it every few seconds while the page is busy).
struct hang_timing {
    std::chrono::milliseconds patience{10000};
    std::chrono::milliseconds gap{15000};
};

class webview2_shell final : public window_shell_base {
public:
    explicit webview2_shell(shell_options options, runtime_finder find = find_runtime,
                            hang_timing hangs = {});
    ~webview2_shell() override;

    void post(std::function<void()> task) override;
    // Also the bridge's way to the desktop (the router has checked the scope).
    std::expected<void, std::string> open_externally(std::string_view address) override;

private:
    // What Win32 and WebView2 do for the shared start-up and bookkeeping.
    std::expected<void, std::string> start_toolkit() override;
    std::expected<int, std::string> run_loop() override;
    std::expected<std::unique_ptr<window_record>, std::string> make_window(
        const window_setup& setup, bool app_window) override;
    void show_window(window_record& window, const window_setup& setup) override;
    void close_native(window_record& window) override;
    void focus_native(window_record& window) override;
    void unminimize_native(window_record& window) override;
    void apply_fullscreen(window_record& window, bool on) override;
    bool shows_app_page(const window_record& window) override;
    void evaluate_native(window_record& window, const std::string& script) override;
    void evaluate_bridge_native(window_record& window, const std::string& script) override;
    void quit_loop() override;

    // bridge_backend
    void show_dialog(std::string_view window_label, dialog_request request,
                     responder respond) override;

    void start_environment();
    void on_environment(HRESULT hr, ICoreWebView2Environment* environment);
    void create_controller(window_entry& entry);
    void on_controller(const std::string& label, HWND hwnd, HRESULT hr,
                       ICoreWebView2Controller* controller);
    // The creation of `what` failed with `hr`: true when a new environment
    // is (or already was) on its way after a short pause
    // (creation_retry.h), false when the failure is to be told.
    bool retry_creation(const std::string& what, HRESULT hr);
    // Alt+F4 and Alt+Space pressed in the page act on the window, and in
    // release builds the browser's keys are kept from the runtime
    // (window_keys.h).
    void take_window_keys(window_entry& entry);
    // What the window's binding reports back to the shell.
    binding_callbacks callbacks_for(const std::string& label, bool app_window);
    // The window's webview refused its configuration: `fail` with its texts.
    void fail_setup(const std::string& label, const std::string& why);
    // A failure of the WebView2 runtime: before the first window has its
    // webview the program cannot start (the loop ends with 101 and the user
    // is told after it, in `told`); later only the affected window goes,
    // with a message box (every window, when the environment failed).
    void fail(std::string label, std::string why, std::string told);
    std::unexpected<std::string> startup_failed();
    void on_process_failed(const std::string& label, process_failure failure,
                           std::optional<int> exit_code);
    // Logged; exits again and again make every webview again.
    void on_gpu_exited(std::optional<int> exit_code);
    // The window's page does not answer: waited for, then the user is
    // asked once whether to wait or load it again.
    void on_unresponsive(const std::string& label);
    void ask_about_hang(const std::string& label);
    void reload_page(const std::string& label);
    void recreate_webviews();
    // Every window's webview closed, the environment let go.
    void close_webviews();
    // A newer runtime version (NewBrowserVersionAvailable) is used only by
    // a new environment and new webviews: they are made when idle() (the
    // page comes back with its login), after the old browser process has
    // ended where the runtime reports it.
    void watch_for_new_version();
    void take_new_version_when_idle();
    // The old environment's browser process ended (or was waited for long
    // enough): the new environment is asked for, once.
    void start_after_retiring();
    // Notes when the environment's browser process has ended.
    void watch_browser_exit();
    // After the loop, every webview closed: waits a little for the
    // environment's browser process to end and, once it has, leaves the
    // marker the next start's cache cleanup reads (shell/browser_process.h).
    void record_browser_exit();
    // No tool window, no dialog and no download is open, and the webviews
    // are there.
    bool idle();
    // The shell's message boxes, counted while open for idle().
    void tell(HWND owner, const std::string& text);
    result ask(HWND owner, const dialog_request& request);
    void dialog_closed();
    void on_destroyed(HWND hwnd);
    // close_with_downloads.cpp: the launcher's window is asked to close
    // (WM_CLOSE); true when it may close now. With a download running the
    // teacher is asked first (shell/close_guard.h), later.
    bool may_close(window_entry& window, WPARAM how);
    void ask_about_closing();
    void close_launcher_unasked();
    // A download accepted in the window `label` runs / a followed one ended.
    void on_download_accepted(const std::string& label, ICoreWebView2DownloadOperation* download);
    void on_download_ended(bool completed);
    window_entry* entry(std::string_view label);
    window_entry* entry(HWND hwnd);

    // window_proc.cpp
    static LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

    runtime_finder m_find_runtime;
    std::string m_app_prefix;
    std::shared_ptr<const std::string> m_page;
    create_environment_fn m_create_environment = nullptr;
    com_ptr<ICoreWebView2Environment> m_environment;
    std::optional<std::string> m_failure;  // for the log
    std::string m_failure_told;            // for the user, in a message box
    std::optional<runtime_problem> m_runtime_problem;
    int m_creation_failures = 0;      // failed creations in a row
    bool m_creation_pending = false;  // a new environment waits for its pause
    bool m_started = false;           // a window has had its webview
    // The app page's first load, for the start-up trace: started, loaded.
    bool m_page_load_traced = false;
    bool m_page_loaded_traced = false;
    crash_recovery m_crashes;
    hang_watch m_hangs;
    gpu_exit_watch m_gpu_exits;
    EventRegistrationToken m_new_version{};
    EventRegistrationToken m_browser_exit{};
    bool m_browser_exited = false;  // the current environment's browser process has ended
    bool m_update_waiting = false;  // a newer runtime version waits for idle()
    com_ptr<ICoreWebView2Environment5> m_retiring;  // the old environment, until its process ends
    EventRegistrationToken m_retiring_exit{};
    int m_dialogs = 0;  // message boxes open
    std::optional<std::chrono::steady_clock::time_point> m_last_gpu_exit;
    std::unique_ptr<ui_task_queue> m_tasks;
    close_guard m_close_guard;
    download_watch m_downloads{[this](bool completed) { on_download_ended(completed); }};
};

}  // namespace brenwick::shell::webview2
