// The GTK 3 + WebKitGTK backend of the window shell.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "shell/gtk/desktop.h"
#include "shell/gtk/gtk_handles.h"
#include "shell/page_rules.h"
#include "shell/shell.h"

namespace brenwick::shell::gtk {

class bridge;

// One native window with its webview.
struct window_entry {
    std::string label;
    GtkWidget* window = nullptr;    // owned by GTK until destroyed
    WebKitWebView* view = nullptr;  // child of `window`
    bool is_main_page = false;      // made for the app's own page with the bridge
    bool shows_app_page = false;    // its committed top document is under the app origin
    bool fullscreen = false;
    bool loaded = false;
    std::deque<std::function<void()>> on_loaded;
};

class gtk_shell final : public window_shell {
public:
    explicit gtk_shell(shell_options options);
    ~gtk_shell() override;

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
    desktop_operations* desktop() override { return m_desktop.get(); }

    // The options the shell was made with; read-only after start.
    const shell_options& options() const { return m_options; }
    // The app origin with its trailing slash, "app://localhost/".
    std::string app_prefix() const;
    // The window with that label, view or content manager; null when none.
    // Main thread only.
    window_entry* find(std::string_view label);
    window_entry* find(WebKitWebView* view);
    window_entry* find_by_content_manager(WebKitUserContentManager* manager);
    // Runs `script` in the bridge's isolated world of the window's page, if
    // it shows the app's own page. Any thread; does not wait.
    void evaluate_in_bridge_world(std::string_view label, std::string script);

private:
    // Runs `task` on the main thread and waits for its result.
    template <typename R>
    R on_main(std::function<R()> task);

    std::expected<void, std::string> setup_context();
    std::expected<void, std::string> create_window_now(const window_setup& setup);
    WebKitWebView* make_view(bool main_page);
    void on_destroyed(const std::string& label);
    void apply_pending_loaded(window_entry& entry);

    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*,
                                     WebKitPolicyDecisionType, gpointer);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer);
    static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, const char*, GError*, gpointer);
    // Carries out a verdict on a policy decision; TRUE when it was taken.
    gboolean apply_verdict(WebKitPolicyDecision* decision, const std::string& uri,
                           navigation_verdict verdict);
    static gboolean on_window_state(GtkWidget*, GdkEventWindowState*, gpointer);

    shell_options m_options;
    std::thread::id m_main_thread;
    gobject_ptr<WebKitWebContext> m_context;
    std::unique_ptr<bridge> m_bridge;
    std::unique_ptr<gtk_desktop> m_desktop;
    std::map<std::string, std::unique_ptr<window_entry>, std::less<>> m_windows;
    bool m_running = false;
};

}  // namespace brenwick::shell::gtk
