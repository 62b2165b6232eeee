// The native end of the host bridge for the app's own page in "main".
#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace brenwick::shell::gtk {

class gtk_shell;

class bridge {
public:
    explicit bridge(gtk_shell& shell);

    // The isolated script world that holds the relay and the handler.
    static const char* world_name();

    // A content manager with the bridge scripts and the message handler,
    // injected into the top frame of the app origin only.
    WebKitUserContentManager* make_content_manager();

private:
    static gboolean on_message(WebKitUserContentManager* manager, JSCValue* value,
                               WebKitScriptMessageReply* reply, gpointer data);
    void handle(WebKitUserContentManager* manager, JSCValue* value, WebKitScriptMessageReply* reply);

    gtk_shell& m_shell;
    std::string m_token;
};

}  // namespace brenwick::shell::gtk
