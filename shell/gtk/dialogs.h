// Native GTK dialogs for the page's ask, message and confirm requests.
#pragma once

#include <gtk/gtk.h>

#include <functional>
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

// Asks the question `text` over `parent` with the buttons "예(Y)" (wait,
// the default) and "아니요(N)" (go on), without waiting, and answers through
// `answer`: false only for "아니요". Escape or closing the box waits, so
// that nothing is lost by a key pressed in haste.
void ask_wait_or_go_on(GtkWindow* parent, const std::string& text,
                       std::function<void(bool wait)> answer);

}  // namespace brenwick::shell::gtk
