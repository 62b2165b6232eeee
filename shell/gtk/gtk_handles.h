// Owners for the GLib/GTK handles the GTK backend keeps.
#pragma once

#include <glib-object.h>
#include <glib.h>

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

template <typename T>
using gobject_ptr = handle<T, gobject_release>;
using gerror_ptr = handle<GError, gerror_release>;

}  // namespace brenwick::shell::gtk
