// Owners for the GLib, GTK and WebKit handles the GTK backend takes: every
// reference or allocation it is given is held by one of these, so no path
// (an early return among them) forgets to give it back.
#pragma once

#include <glib-object.h>
#include <glib.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "common/handle.h"

namespace brenwick::shell::gtk {

struct gobject_release {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct gerror_release {
    void operator()(GError* error) const { g_error_free(error); }
};
struct gbytes_release {
    void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
struct gfree_release {
    void operator()(gpointer memory) const { g_free(memory); }
};
struct gptr_array_release {
    void operator()(GPtrArray* array) const { g_ptr_array_unref(array); }
};
// A list of GObjects: each element's reference and the list itself.
struct gobject_list_release {
    void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};
struct target_list_release {
    void operator()(GtkTargetList* list) const { gtk_target_list_unref(list); }
};
struct user_script_release {
    void operator()(WebKitUserScript* script) const { webkit_user_script_unref(script); }
};
struct script_reply_release {
    void operator()(WebKitScriptMessageReply* reply) const {
        webkit_script_message_reply_unref(reply);
    }
};

template <typename T>
using gobject_ptr = handle<T, gobject_release>;
using gerror_ptr = handle<GError, gerror_release>;
// Text GLib allocated for the caller (g_free).
using gchar_ptr = handle<gchar, gfree_release>;
using gptr_array_ptr = handle<GPtrArray, gptr_array_release>;
using gobject_list_ptr = handle<GList, gobject_list_release>;
using target_list_ptr = handle<GtkTargetList, target_list_release>;
using user_script_ptr = handle<WebKitUserScript, user_script_release>;
using script_reply_ptr = handle<WebKitScriptMessageReply, script_reply_release>;

}  // namespace brenwick::shell::gtk
