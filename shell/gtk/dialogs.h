// Native GTK dialogs for the page's ask, message and confirm requests.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "shell/bridge_router.h"

namespace brenwick::shell::gtk {

// Shows a dialog over `parent` without blocking the loop and answers through
// `respond`: true/false for ask and confirm (yes/OK), null for message.
void show_dialog(GtkWindow* parent, const dialog_request& request, responder respond);

// Tells the user `text` in a box titled `title` over `parent` (null for
// none) with one OK button, without waiting; the box goes when answered.
void show_notice(GtkWindow* parent, GtkMessageType type, const char* title,
                 const std::string& text);

}  // namespace brenwick::shell::gtk
