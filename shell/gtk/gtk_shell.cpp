#include "shell/gtk/gtk_shell.h"

#include <glib-unix.h>

#include <csignal>
#include <future>
#include <utility>

#include "platform/module_export.h"
#include "platform/startup_trace.h"
#include "shell/gtk/app_scheme.h"
#include "shell/gtk/bridge.h"
#include "shell/gtk/dialogs.h"
#include "shell/gtk/downloads.h"
#include "shell/gtk/extra_trust.h"
#include "shell/gtk/hardware_acceleration.h"
#include "shell/gtk/startup_trace_hooks.h"
#include "shell/gtk/window_icon.h"
#include "shell/page_rules.h"

namespace brenwick::shell::gtk {
namespace {

// Heap-held task for GLib callbacks; the source's destroy notify frees it.
struct main_task {
    std::function<void()> run;
};

gboolean run_main_task(gpointer data) {
    static_cast<main_task*>(data)->run();
    return G_SOURCE_REMOVE;
}

void free_main_task(gpointer data) {
    delete static_cast<main_task*>(data);
}

// The window entries are all of this backend's kind.
window_entry& as_entry(window_record& window) {
    return static_cast<window_entry&>(window);
}

}  // namespace

gtk_shell::gtk_shell(shell_options options)
    : window_shell_base(std::move(options)),
      m_acceleration(choose_hardware_acceleration()),
      // Desktop dialogs belong to the launcher window while it is there.
      m_desktop(std::make_unique<gtk_desktop>([this]() -> GtkWindow* {
          auto* main = entry(k_main_window);
          return main ? GTK_WINDOW(main->window) : nullptr;
      })) {}

gtk_shell::~gtk_shell() = default;

void gtk_shell::post(std::function<void()> task) {
    g_idle_add_full(G_PRIORITY_DEFAULT, run_main_task, new main_task{std::move(task)},
                    free_main_task);
}

void gtk_shell::post_low(std::function<void()> task) {
    g_idle_add_full(G_PRIORITY_LOW, run_main_task, new main_task{std::move(task)}, free_main_task);
}

std::expected<void, std::string> gtk_shell::start_toolkit() {
    if (!gtk_init_check(nullptr, nullptr)) {
        return std::unexpected("failed to initialize GTK: cannot open the display");
    }
    platform::trace_startup("toolkit initialised");
    if (auto ready = setup_context(); !ready)
        return ready;
    platform::trace_startup("web context ready");
    return {};
}

void gtk_shell::initial_windows_made() {
    give_windows_the_logo_later();
}

std::expected<int, std::string> gtk_shell::run_loop() {
    // A terminated program ends like a closed one, so whatever the host holds
    // (the single-instance lock and socket) is released on the way out.
    for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
        g_unix_signal_add(
            signal_number,
            +[](gpointer) -> gboolean {
                gtk_main_quit();
                return G_SOURCE_REMOVE;
            },
            nullptr);
    }
    gtk_main();
    return 0;
}

std::expected<void, std::string> gtk_shell::setup_context() {
    gobject_ptr<WebKitWebsiteDataManager> manager(webkit_website_data_manager_new(
        "base-data-directory", m_options.profile_data_dir.c_str(), "base-cache-directory",
        m_options.profile_cache_dir.c_str(), nullptr));
    m_context.reset(webkit_web_context_new_with_website_data_manager(manager.get()));
    trace_web_process_launch(m_context.get());
    if (auto served = register_app_scheme(m_context.get(), m_options); !served)
        return served;
    trust_extra_authority(m_context.get(), m_options.extra_ca_file);
    // Notices of downloads belong to the launcher window while it is there.
    m_downloads = std::make_unique<downloads>(
        m_context.get(),
        [this]() -> GtkWindow* {
            auto* main = entry(k_main_window);
            return main ? GTK_WINDOW(main->window) : nullptr;
        },
        [this] { m_close_guard.download_started(); },
        [this](bool completed) { on_download_ended(completed); });
    m_bridge = std::make_unique<bridge>(*this, m_router);
    return {};
}

void gtk_shell::give_windows_the_logo_later() {
    // The logo is drawn once the loop has nothing more urgent to do (the
    // page is loading by then): the first frame does not need it. GTK gives
    // the default icon to windows made after it is set; one already shown
    // without an icon keeps none, so those get it themselves.
    post_low([this] {
        GdkPixbuf* logo = window_icon();
        gtk_window_set_default_icon(logo);
        for_each_window([logo](window_record& window) {
            GtkWindow* shown = GTK_WINDOW(as_entry(window).window);
            if (!gtk_window_get_icon(shown))
                gtk_window_set_icon(shown, logo);
        });
    });
}

WebKitWebView* gtk_shell::make_view(bool main_page) {
    const gobject_ptr<WebKitSettings> owned_settings(webkit_settings_new());
    WebKitSettings* settings = owned_settings.get();
    webkit_settings_set_enable_developer_extras(settings, m_options.developer_tools ? TRUE : FALSE);
    // No page reads the clipboard by execCommand('paste'): the setting would
    // allow it to every frame of the page, not only to the app's own script.
    webkit_settings_set_javascript_can_access_clipboard(settings, FALSE);
    if (m_acceleration)
        webkit_settings_set_hardware_acceleration_policy(settings, *m_acceleration);
    if (m_options.page_console) {
        g_object_set(settings, "enable-write-console-messages-to-stdout", TRUE, nullptr);
    }
    const gobject_ptr<WebKitUserContentManager> content(
        main_page ? m_bridge->make_content_manager() : webkit_user_content_manager_new());
    // The view keeps its own references to the settings and the content
    // manager; ours go at the end of this function.
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", m_context.get(),
                                              "settings", settings, "user-content-manager",
                                              content.get(), nullptr));
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), this);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
    g_signal_connect(view, "create", G_CALLBACK(on_create), this);
    if (main_page)
        trace_page_phases(view);
    // Release builds: the menu offers editing only (no back, reload, open
    // in a new window, save or inspect), as the WebView2 backend's keys.
    if (!m_options.developer_tools)
        g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
    return view;
}

std::expected<std::unique_ptr<window_record>, std::string> gtk_shell::make_window(
    const window_setup& setup, bool app_window) {
    auto made = std::make_unique<window_entry>();
    made->view = make_view(app_window);
    made->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(made->window);
    gtk_window_set_title(window, setup.title.c_str());
    gtk_window_set_default_size(window, setup.size.width, setup.size.height);
    if (setup.min_size) {
        GdkGeometry hints{};
        hints.min_width = setup.min_size->width;
        hints.min_height = setup.min_size->height;
        gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    if (setup.centered)
        gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    if (setup.maximized)
        gtk_window_maximize(window);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(made->view));
    g_object_set_data_full(G_OBJECT(made->window), "brenwick-label", g_strdup(setup.label.c_str()),
                           g_free);
    g_signal_connect(made->window, "destroy", G_CALLBACK(+[](GtkWidget* widget, gpointer self) {
                         const char* label = static_cast<const char*>(
                             g_object_get_data(G_OBJECT(widget), "brenwick-label"));
                         static_cast<gtk_shell*>(self)->window_destroyed(label ? label : "");
                     }),
                     this);
    // An X window destroyed from outside (`xdotool windowclose`, xkill):
    // torn down by GTK, the web view whose surface is already gone reports
    // failed assertions on the missing frame clock. The window ends as if
    // closed instead; its widgets stay until the process ends, and without
    // their label a later teardown cannot end a new window of that label.
    g_signal_connect(made->window, "destroy-event",
                     G_CALLBACK(+[](GtkWidget* widget, GdkEvent*, gpointer self) -> gboolean {
                         const char* raw = static_cast<const char*>(
                             g_object_get_data(G_OBJECT(widget), "brenwick-label"));
                         const std::string label = raw ? raw : "";
                         g_object_set_data(G_OBJECT(widget), "brenwick-label", nullptr);
                         static_cast<gtk_shell*>(self)->window_destroyed(label);
                         return TRUE;
                     }),
                     this);
    g_signal_connect(made->window, "window-state-event", G_CALLBACK(on_window_state), this);
    if (setup.label == k_main_window)
        g_signal_connect(made->window, "delete-event", G_CALLBACK(on_delete), this);
    return made;
}

void gtk_shell::show_window(window_record& window, const window_setup& setup) {
    auto& shown = as_entry(window);
    webkit_web_view_load_uri(shown.view, setup.url.c_str());
    gtk_widget_show_all(shown.window);
    gtk_window_present(GTK_WINDOW(shown.window));
}

void gtk_shell::quit_loop() {
    gtk_main_quit();
}

std::string gtk_shell::app_prefix() const {
    return app_prefix_of(m_options.main_page_url);
}

window_entry* gtk_shell::entry(std::string_view label) {
    auto* found = find(label);
    return found ? &as_entry(*found) : nullptr;
}

window_entry* gtk_shell::entry(WebKitWebView* view) {
    auto* found = find_if([view](const window_record& window) {
        return static_cast<const window_entry&>(window).view == view;
    });
    return found ? &as_entry(*found) : nullptr;
}

message_sender gtk_shell::sender_of_content_manager(WebKitUserContentManager* manager) {
    return sender_of(find_if([manager](const window_record& window) {
        return webkit_web_view_get_user_content_manager(
                   static_cast<const window_entry&>(window).view) == manager;
    }));
}

void gtk_shell::close_native(window_record& window) {
    gtk_window_close(GTK_WINDOW(as_entry(window).window));
}

void gtk_shell::focus_native(window_record& window) {
    gtk_window_present_with_time(GTK_WINDOW(as_entry(window).window), GDK_CURRENT_TIME);
}

void gtk_shell::unminimize_native(window_record& window) {
    gtk_window_deiconify(GTK_WINDOW(as_entry(window).window));
}

void gtk_shell::apply_fullscreen(window_record& window, bool on) {
    // The window manager applies the change later; remember the request so
    // that a second toggle right after the first sees the new state.
    window.fullscreen = on;
    if (on) {
        gtk_window_fullscreen(GTK_WINDOW(as_entry(window).window));
    } else {
        gtk_window_unfullscreen(GTK_WINDOW(as_entry(window).window));
    }
}

bool gtk_shell::shows_app_page(const window_record& window) {
    return static_cast<const window_entry&>(window).shows_app_page;
}

void gtk_shell::evaluate_native(window_record& window, const std::string& text) {
    webkit_web_view_evaluate_javascript(as_entry(window).view, text.c_str(), -1, nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

void gtk_shell::evaluate_bridge_native(window_record& window, const std::string& text) {
    webkit_web_view_evaluate_javascript(as_entry(window).view, text.c_str(), -1,
                                        bridge::world_name(), nullptr, nullptr, nullptr, nullptr);
}

void gtk_shell::show_dialog(std::string_view window_label, dialog_request request,
                            responder respond) {
    const window_entry* shown = entry(window_label);
    gtk::show_dialog(shown ? GTK_WINDOW(shown->window) : nullptr, request, std::move(respond));
}

std::expected<void, std::string> gtk_shell::open_externally(std::string_view address) {
    const std::string uri(address);
    gerror_ptr error;
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, error.out())) {
        return std::unexpected(error ? std::string(error->message) : "failed to open " + uri);
    }
    return {};
}

void gtk_shell::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<gtk_shell*>(data);
    auto* shown = self->entry(view);
    if (!shown)
        return;
    if (event == WEBKIT_LOAD_STARTED)
        self->page_load_started(*shown);
    if (event == WEBKIT_LOAD_COMMITTED) {
        const char* raw = webkit_web_view_get_uri(view);
        const std::string uri = raw ? raw : "";
        shown->shows_app_page = is_app_address(uri, self->app_prefix());
        // A document that reaches the top without a response to hold it to
        // the rules (about:blank, sent there by a frame) is replaced by the
        // app page again at once.
        if (shown->app_window &&
            decide_navigation({uri, navigation_target::top_document, true}, self->app_prefix()) !=
                navigation_verdict::allow) {
            webkit_web_view_load_uri(view, self->m_options.main_page_url.c_str());
            return;
        }
    }
    if (event == WEBKIT_LOAD_FINISHED)
        self->page_loaded(*shown);
}

void gtk_shell::on_web_process_terminated(WebKitWebView* view,
                                          WebKitWebProcessTerminationReason reason, gpointer data) {
    auto* self = static_cast<gtk_shell*>(data);
    auto* shown = self->entry(view);
    // Ended on purpose (webkit_web_view_terminate_web_process): nothing to
    // mend. A crash or the memory limit leaves the view blank.
    if (!shown || reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API)
        return;
    self->page_load_started(*shown);
    shown->shows_app_page = false;
    switch (self->m_crashes.decide(shown->label, process_failure::renderer_exited,
                                   crash_recovery::clock::now())) {
        case recovery::reload:
            // A new web process: the app page again from its own address
            // (its bridge comes with it, the login from its storage); another
            // window's page from where it was.
            if (shown->app_window) {
                webkit_web_view_load_uri(view, self->m_options.main_page_url.c_str());
            } else {
                webkit_web_view_reload(view);
            }
            break;
        case recovery::give_up:
            show_notice(GTK_WINDOW(shown->window), GTK_MESSAGE_ERROR, "브렌윅", crash_message());
            break;
        case recovery::nothing:
        case recovery::recreate:  // WebKitGTK has no separate browser process to lose
            break;
    }
}

gboolean gtk_shell::on_window_state(GtkWidget* widget, GdkEventWindowState* event, gpointer data) {
    auto* self = static_cast<gtk_shell*>(data);
    const char* label =
        static_cast<const char*>(g_object_get_data(G_OBJECT(widget), "brenwick-label"));
    if (auto* shown = label ? self->find(label) : nullptr) {
        if (event->changed_mask & GDK_WINDOW_STATE_FULLSCREEN) {
            shown->fullscreen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
        }
    }
    return FALSE;
}

}  // namespace brenwick::shell::gtk

BRENWICK_MODULE_BUILD_ENTRY()

BRENWICK_MODULE_EXPORT brenwick::shell::window_shell* brenwick_shell_create(
    brenwick::shell::shell_options* options) {
    return new brenwick::shell::gtk::gtk_shell(std::move(*options));
}

// The runtime this module shows pages with, for a diagnosis: the versions
// of the libraries the module runs with, which need no display.
BRENWICK_MODULE_EXPORT bool brenwick_shell_runtime(std::string* description) {
    *description = "WebKitGTK " + std::to_string(webkit_get_major_version()) + "." +
                   std::to_string(webkit_get_minor_version()) + "." +
                   std::to_string(webkit_get_micro_version()) + " (GTK " +
                   std::to_string(gtk_get_major_version()) + "." +
                   std::to_string(gtk_get_minor_version()) + "." +
                   std::to_string(gtk_get_micro_version()) + ")";
    return true;
}
