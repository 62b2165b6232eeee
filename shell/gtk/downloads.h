// Downloads started in any window (a tool offering a worksheet as a file):
// saved into the user's Downloads folder under a name that replaces no file
// there (shell/download_names.h), never run, and told to the user in a
// small message box when done or failed.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>

namespace brenwick::shell::gtk {

// Takes every download of `context` from now on. `parent` gives the window
// the notices belong to (null for none); it is asked when a notice shows.
void handle_downloads(WebKitWebContext* context, std::function<GtkWindow*()> parent);

}  // namespace brenwick::shell::gtk
