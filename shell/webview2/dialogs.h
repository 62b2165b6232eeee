// Native message boxes for the page's ask, message and confirm requests.
#pragma once

#include "shell/bridge_router.h"
#include "shell/webview2/com.h"

namespace brenwick::shell::webview2 {

// Shows the dialog over `owner` (modal, with its own message loop) and
// gives the answer: true/false for ask (yes/no) and confirm (OK/cancel),
// null for message. UI thread.
result show_dialog(HWND owner, const dialog_request& request);

// Tells the user `text` in an error box titled "브렌윅" over `owner` and
// waits for OK. A box without an owner (no window, or none any more) is
// brought to the foreground itself. UI thread.
void show_error(HWND owner, const std::string& text);

}  // namespace brenwick::shell::webview2
