#include "shell/gtk/startup_trace_hooks.h"

#include <string>

#include "platform/startup_trace.h"
#include "shell/gtk/gtk_handles.h"

namespace brenwick::shell::gtk {
namespace {

// A world of its own: the page never sees the handler.
constexpr const char* k_trace_world = "brenwick-startup-trace";
constexpr const char* k_trace_handler = "brenwickStartupTrace";

gboolean on_first_draw(GtkWidget* widget, cairo_t*, gpointer) {
    platform::trace_startup("first paint");
    g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(on_first_draw),
                                         nullptr);
    // FALSE lets the draw signal go on to other handlers.
    return FALSE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    if (event == WEBKIT_LOAD_STARTED)
        platform::trace_startup("page load started");
    if (event != WEBKIT_LOAD_COMMITTED)
        return;
    platform::trace_startup("page committed");
    // The match is by function and user data, so the null has to equal the one given on
    // connecting.
    g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_load_changed),
                                         nullptr);
    // Connecting only now leaves out draws made before the commit, and the "after" variant runs
    // once the view's own draw handler has painted.
    g_signal_connect_after(view, "draw", G_CALLBACK(on_first_draw), nullptr);
}

void on_dom_content_loaded(WebKitUserContentManager* manager, JSCValue*, gpointer) {
    platform::trace_startup("DOMContentLoaded");
    webkit_user_content_manager_unregister_script_message_handler_in_world(manager, k_trace_handler,
                                                                           k_trace_world);
}

// WebKit emits "initialize-web-extensions" on the main thread as it is about
// to launch a web process (the first one when the first view loads a page).
void on_web_process_launch(WebKitWebContext* context, gpointer) {
    platform::trace_startup("web process launched");
    g_signal_handlers_disconnect_by_func(context, reinterpret_cast<gpointer>(on_web_process_launch),
                                         nullptr);
}

}  // namespace

void trace_web_process_launch(WebKitWebContext* context) {
    if (platform::startup_trace_enabled())
        g_signal_connect(context, "initialize-web-extensions", G_CALLBACK(on_web_process_launch),
                         nullptr);
}

void trace_page_phases(WebKitWebView* view) {
    // The first main view only: a view made again later (after a crash) is
    // not the start-up's.
    static bool attached = false;
    if (!platform::startup_trace_enabled() || attached)
        return;
    attached = true;
    // Making the first view is WebKit's own set-up of the page's side (tens
    // of milliseconds); loading its page then launches the web process.
    platform::trace_startup("main view made");
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
    const std::string signal = std::string("script-message-received::") + k_trace_handler;
    g_signal_connect(manager, signal.c_str(), G_CALLBACK(on_dom_content_loaded), nullptr);
    webkit_user_content_manager_register_script_message_handler_in_world(manager, k_trace_handler,
                                                                         k_trace_world);
    const std::string source = std::string(
                                   "document.addEventListener('DOMContentLoaded', () => "
                                   "window.webkit.messageHandlers.") +
                               k_trace_handler + ".postMessage(''), {once: true});";
    // The content manager keeps its own reference to the script.
    const user_script_ptr script(webkit_user_script_new_for_world(
        source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, k_trace_world, nullptr, nullptr));
    webkit_user_content_manager_add_script(manager, script.get());
}

}  // namespace brenwick::shell::gtk
