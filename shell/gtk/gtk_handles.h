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

// A list of GObjects: each element's reference and the list itself.
inline void free_object_list(GList* list) {
    g_list_free_full(list, g_object_unref);
}

template <typename T>
using gobject_ptr = handle<T, g_object_unref>;
using gerror_ptr = handle<GError, g_error_free>;
// Text GLib allocated for the caller (g_free).
using gchar_ptr = handle<gchar, g_free>;
using gptr_array_ptr = handle<GPtrArray, g_ptr_array_unref>;
using gobject_list_ptr = handle<GList, free_object_list>;
using target_list_ptr = handle<GtkTargetList, gtk_target_list_unref>;
using user_script_ptr = handle<WebKitUserScript, webkit_user_script_unref>;
using script_reply_ptr = handle<WebKitScriptMessageReply, webkit_script_message_reply_unref>;

}  // namespace brenwick::shell::gtk
