// The application's logo as the windows' icon.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace brenwick::shell::gtk {

// The 128 x 128 RGBA logo, drawn once; owned by the caller of the first
// call for the life of the process.
GdkPixbuf* window_icon();

}  // namespace brenwick::shell::gtk
