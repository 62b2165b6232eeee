// The GTK 3 + WebKitGTK backend of the window shell.
//
// One GtkWindow with one WebKitWebView per window, all on GTK's main loop;
// the start-up sequence, the window table, the page-loaded queue, the
// script gate and the bridge's router are the shared base's
// (shell/window_shell_base.h). The app's page comes from the
// custom "app" scheme (app_scheme.h); the bridge lives in an isolated
// script world of the window made for it (bridge.h). Every navigation is
// held to the address rules (shell/page_rules.h) at the policy decision,
// again at the top document's response, and at its commit, because WebKit
// does not say at navigation time which frame is navigated.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/close_guard.h"
#include "shell/crash_recovery.h"
#include "shell/gtk/desktop.h"
#include "shell/gtk/gtk_handles.h"
#include "shell/page_rules.h"
#include "shell/shell.h"
#include "shell/window_shell_base.h"

namespace brenwick::shell::gtk {

class bridge;
class downloads;

// One native window with its webview.
struct window_entry final : window_record {
    GtkWidget* window = nullptr;    // owned by GTK until destroyed
    WebKitWebView* view = nullptr;  // child of `window`
    bool shows_app_page = false;    // its committed top document is under the app origin
};

class gtk_shell final : public window_shell_base {
public:
    explicit gtk_shell(shell_options options);
    ~gtk_shell() override;

    void post(std::function<void()> task) override;
    // Also the bridge's way to the desktop (the router has checked the scope).
    std::expected<void, std::string> open_externally(std::string_view address) override;
    desktop_operations* desktop() override { return m_desktop.get(); }

    // The app origin with its trailing slash, "app://localhost/".
    std::string app_prefix() const;
    // The window with that label or view; null when none. Main thread only.
    window_entry* entry(std::string_view label);
    window_entry* entry(WebKitWebView* view);
    // Who sent a bridge message through the content manager of one of our
    // views (its window made for and showing the app page, or not).
    message_sender sender_of_content_manager(WebKitUserContentManager* manager);

private:
    // What GTK does for the shared start-up and bookkeeping.
    std::expected<void, std::string> start_toolkit() override;
    void initial_windows_made() override;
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

    // Runs `task` on the main thread when nothing more urgent waits.
    void post_low(std::function<void()> task);
    std::expected<void, std::string> setup_context();
    // Sets the logo as every window's icon once the loop is idle.
    void give_windows_the_logo_later();
    WebKitWebView* make_view(bool main_page);

    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*,
                                     WebKitPolicyDecisionType, gpointer);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer);
    static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, const char*, GError*, gpointer);
    // Carries out a verdict on a policy decision; TRUE when it was taken.
    gboolean apply_verdict(WebKitPolicyDecision* decision, const std::string& uri,
                           navigation_verdict verdict);
    static gboolean on_window_state(GtkWidget*, GdkEventWindowState*, gpointer);
    static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                    WebKitHitTestResult*, gpointer);
    static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer);
    void new_window_requested(WebKitNavigationAction* action);
    static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                          gpointer);
    // close_with_downloads.cpp: the launcher's window is asked to close;
    // TRUE keeps it while the teacher is asked about running downloads.
    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer);
    void ask_about_closing();
    void close_launcher_unasked();
    void on_download_ended(bool completed);

    // For every view of the process, chosen once (hardware_acceleration.h).
    std::optional<WebKitHardwareAccelerationPolicy> m_acceleration;
    gobject_ptr<WebKitWebContext> m_context;
    std::unique_ptr<bridge> m_bridge;
    std::unique_ptr<gtk_desktop> m_desktop;
    crash_recovery m_crashes;
    close_guard m_close_guard;
    // Before the context goes: it stops following the context's downloads.
    std::unique_ptr<downloads> m_downloads;
};

}  // namespace brenwick::shell::gtk
