// The WebKit transport of the host bridge for the app's own page in "main":
// the relay's message handler in an isolated script world, and the replies.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "shell/bridge_router.h"
#include "shell/shell.h"

namespace brenwick::shell::gtk {

class gtk_shell;

class bridge final : public bridge_backend {
public:
    explicit bridge(gtk_shell& shell);

    // The isolated script world that holds the relay and the handler.
    static const char* world_name();

    // A content manager with the bridge scripts and the message handler,
    // injected into the top frame of the app origin only.
    WebKitUserContentManager* make_content_manager();

    void show_dialog(std::string_view window_label, dialog_request request,
                     responder respond) override;
    std::expected<void, std::string> open_externally(std::string_view address) override;
    void deliver_bridge_event(std::string_view window_label, std::string script) override;

private:
    static gboolean on_message(WebKitUserContentManager* manager, JSCValue* value,
                               WebKitScriptMessageReply* reply, gpointer data);

    // Answers `reply` later, on the main thread, whatever thread responds.
    responder make_responder(JSCValue* value, WebKitScriptMessageReply* reply);

    gtk_shell& m_shell;
    bridge_router m_router;
};

}  // namespace brenwick::shell::gtk
