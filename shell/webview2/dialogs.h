// Native message boxes for the page's ask, message and confirm requests.
#pragma once

#include "shell/bridge_router.h"
#include "shell/webview2/com.h"

namespace brenwick::shell::webview2 {

// Shows the dialog over `owner` (modal, with its own message loop) and
// gives the answer: true/false for ask (yes/no) and confirm (OK/cancel),
// null for message. UI thread.
result show_dialog(HWND owner, const dialog_request& request);

}  // namespace brenwick::shell::webview2
