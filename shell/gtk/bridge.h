// The WebKit transport of the host bridge for the app's own page in the
// launcher's window: the relay's message handler in an isolated script
// world, and the replies. What a message asks for is the shared router's
// to decide (shell/bridge_router.h); this only moves texts and answers.
#pragma once

#include <webkit2/webkit2.h>

#include "shell/bridge_router.h"
#include "shell/shell.h"

namespace brenwick::shell::gtk {

class gtk_shell;

class bridge final {
public:
    // `shell` and `router` must outlive the bridge.
    bridge(gtk_shell& shell, bridge_router& router);

    // The isolated script world that holds the relay and the handler.
    static const char* world_name();

    // A content manager with the bridge scripts and the message handler,
    // injected into the top frame of the app origin only.
    WebKitUserContentManager* make_content_manager();

private:
    static gboolean on_message(WebKitUserContentManager* manager, JSCValue* value,
                               WebKitScriptMessageReply* reply, gpointer data);

    // Answers `reply` later, on the main thread, whatever thread responds.
    responder make_responder(JSCValue* value, WebKitScriptMessageReply* reply);

    gtk_shell& m_shell;
    bridge_router& m_router;
};

}  // namespace brenwick::shell::gtk
