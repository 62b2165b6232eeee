// Printing a batch of pictures through GTK's print dialog: one page per
// picture, the page's whole paper used (no margins), each picture scaled to
// fit whole and centred, a landscape picture on a landscape page.
#pragma once

#include <gtk/gtk.h>

#include <expected>
#include <string>
#include <vector>

#include "shell/gtk/gtk_handles.h"

namespace brenwick::shell::gtk {

// The pictures decoded, turned upright by their orientation tag, in the
// given order. Any thread. A file that is no readable picture is left out;
// fails when none of them is readable.
std::expected<std::vector<gobject_ptr<GdkPixbuf>>, std::string> load_print_pictures(
    const std::vector<std::string>& paths);

// Shows the print dialog over `parent` for the pictures and returns once it
// is up; the job prints when the user confirms. `settings` holds the
// settings to offer and receives the ones the user printed with. Main
// thread only; `settings` must outlive the dialog.
std::expected<void, std::string> start_print_job(std::vector<gobject_ptr<GdkPixbuf>> pictures,
                                                 GtkWindow* parent,
                                                 gobject_ptr<GtkPrintSettings>& settings);

}  // namespace brenwick::shell::gtk
