// The native end of the host bridge for the app's own page in "main".
#pragma once

#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>
#include <string>

#include "shell/shell.h"

namespace brenwick::shell::gtk {

class gtk_shell;
struct window_entry;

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

    // Answers `reply` later, on the main thread, whatever thread responds.
    responder make_responder(JSCValue* value, WebKitScriptMessageReply* reply);

    // Checks the token and routes one request; every failure is answered.
    void handle(WebKitUserContentManager* manager, const nlohmann::json& message,
                const responder& respond);

    // Host commands, which the dispatcher answers.
    void route_command(const facility_request& request, const nlohmann::json& payload,
                       const responder& respond);

    // The shell's own facilities, after the capability check.
    void route_facility(const window_entry* entry, const std::string& kind,
                        const nlohmann::json& payload, const responder& respond);

    gtk_shell& m_shell;
    std::string m_token;
};

}  // namespace brenwick::shell::gtk
