// Native GTK dialogs for the page's ask, message and confirm requests.
#pragma once

#include <gtk/gtk.h>

#include "shell/bridge_router.h"

namespace brenwick::shell::gtk {

// Shows a dialog over `parent` without blocking the loop and answers through
// `respond`: true/false for ask and confirm (yes/OK), null for message.
void show_dialog(GtkWindow* parent, const dialog_request& request, responder respond);

}  // namespace brenwick::shell::gtk
