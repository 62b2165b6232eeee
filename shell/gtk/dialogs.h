// Native GTK dialogs for the page's ask, message and confirm requests.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "shell/shell.h"

namespace brenwick::shell::gtk {

enum class dialog_kind { ask, message, confirm };

// Shows a dialog over `parent` without blocking the loop and answers through
// `respond`: true/false for ask and confirm (yes/OK), null for message.
// `level` is "info", "warning" or "error".
void show_dialog(GtkWindow* parent, dialog_kind kind, const std::string& title,
                 const std::string& text, const std::string& level, responder respond);

}  // namespace brenwick::shell::gtk
