// The Win32 + WebView2 backend of the window shell.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "shell/bridge_router.h"
#include "shell/shell.h"
#include "shell/webview2/com.h"
#include "shell/webview2/runtime.h"
#include "shell/webview2/webview_binding.h"

namespace brenwick::shell::webview2 {

// One native window with its webview.
struct window_entry {
    std::string label;
    std::string url;
    HWND hwnd = nullptr;  // destroyed by the window's own close handling
    bool app_page = false;
    std::optional<window_size> min_size;  // logical pixels
    bool fullscreen = false;
    WINDOWPLACEMENT placement_before_fullscreen{};
    LONG_PTR style_before_fullscreen = 0;
    com_ptr<ICoreWebView2Controller> controller;
    std::shared_ptr<webview_binding> binding;
    bool loaded = false;
    std::deque<std::function<void()>> on_loaded;
};

class webview2_shell final : public window_shell, private bridge_backend {
public:
    explicit webview2_shell(shell_options options);
    ~webview2_shell() override;

    std::expected<int, std::string> run() override;
    void post(std::function<void()> task) override;
    bool has_window(std::string_view label) override;
    std::expected<void, std::string> create_window(const window_setup& setup) override;
    void close_window(std::string_view label) override;
    bool focus_window(std::string_view label) override;
    bool unminimize_window(std::string_view label) override;
    std::expected<bool, std::string> is_fullscreen(std::string_view label) override;
    std::expected<void, std::string> set_fullscreen(std::string_view label, bool on) override;
    void when_page_loaded(std::string_view label, std::function<void()> task) override;
    void evaluate_script(std::string_view label, std::string script) override;
    std::expected<void, std::string> open_externally(std::string_view address) override;

private:
    // bridge_backend
    void show_dialog(std::string_view window_label, dialog_request request,
                     responder respond) override;
    void deliver_bridge_event(std::string_view window_label, std::string script) override;

    template <typename R>
    R on_main(std::function<R()> task);
    void run_posted_tasks();

    std::expected<void, std::string> create_window_now(const window_setup& setup);
    void start_environment();
    void on_environment(HRESULT hr, ICoreWebView2Environment* environment);
    void create_controller(window_entry& entry);
    void on_controller(const std::string& label, HWND hwnd, HRESULT hr,
                       ICoreWebView2Controller* controller);
    void fail(std::string why);
    void on_destroyed(HWND hwnd);
    window_entry* find(std::string_view label);
    window_entry* find(HWND hwnd);

    static LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    static LRESULT CALLBACK dispatch_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

    shell_options m_options;
    std::string m_app_prefix;
    std::shared_ptr<const std::string> m_page;
    std::thread::id m_main_thread;
    bridge_router m_router;
    create_environment_fn m_create_environment = nullptr;
    com_ptr<ICoreWebView2Environment> m_environment;
    std::map<std::string, std::unique_ptr<window_entry>, std::less<>> m_windows;
    std::optional<std::string> m_failure;
    bool m_running = false;

    HWND m_dispatch = nullptr;  // message-only window that runs posted tasks
    std::mutex m_tasks_lock;
    std::deque<std::function<void()>> m_tasks;
};

}  // namespace brenwick::shell::webview2
