// The native end of the host bridge, the same for every webview backend:
// it checks each message from the page's relay (token, sender), names the
// facility operation for the capability decision, reads the payload and
// carries the request to the host's command handler, the updater or the
// backend's dialogs and desktop. The backend only moves message texts and
// answers between its webview and here.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/shell.h"

namespace brenwick::shell {

enum class dialog_kind { ask, message, confirm };

// A native dialog the page asked for.
struct dialog_request {
    dialog_kind kind = dialog_kind::message;
    std::string title;  // empty: the product's own title
    std::string text;
    std::string level = "info";  // "info", "warning" or "error" (ask only)
};

// What the router needs from the backend that carries its messages.
class bridge_backend {
public:
    virtual ~bridge_backend() = default;

    // Shows the dialog over the window without blocking the loop; answers
    // true/false for ask and confirm (yes/OK) and null for message.
    virtual void show_dialog(std::string_view window_label, dialog_request request,
                             responder respond) = 0;

    // Hands `address` to the desktop (the router has checked the scope).
    virtual std::expected<void, std::string> open_externally(std::string_view address) = 0;

    // Runs `script` (from bridge_event_script) where the relay of the
    // window's app page lives. Any thread; does not wait.
    virtual void deliver_bridge_event(std::string_view window_label, std::string script) = 0;
};

// Who sent a message, as only the backend can tell.
struct message_sender {
    std::string window_label;  // empty when no window of ours sent it
    bool app_page = false;     // the top frame of a window made for the app's own
                               // page, and showing the app origin right now
};

class bridge_router {
public:
    // `options` and `backend` must outlive the router.
    bridge_router(const shell_options& options, bridge_backend& backend);

    // The per-process secret the relay script carries in every message.
    const std::string& token() const { return m_token; }

    // Routes one message text from the relay ({token, kind, payload}).
    // `respond` is called exactly once, now or later, from any thread;
    // nothing is thrown.
    void handle(std::string_view message_text, const message_sender& sender,
                const responder& respond);

    // As above, for a relay that sends a message's long texts beside its
    // text (bridge_relay_script's long_texts_apart): each {"<mark>": i} in
    // the text, <mark> long_text_mark(token()), stands for `long_texts[i]`,
    // which is moved into the request, not copied.
    void handle(std::string_view message_text, std::vector<std::string> long_texts,
                const message_sender& sender, const responder& respond);

private:
    void route(std::string_view message_text, std::vector<std::string>& long_texts,
               const message_sender& sender, const responder& respond);
    void route_command(const facility_request& request, nlohmann::json& payload,
                       const responder& respond);
    void route_facility(const message_sender& sender, const std::string& kind,
                        const nlohmann::json& payload, const responder& respond);

    const shell_options& m_options;
    bridge_backend& m_backend;
    std::string m_token;
};

// A facility request kind of the bridge and the operation it asks the
// capability for, as the capability names it.
struct facility_kind {
    std::string_view kind;       // "dialog.ask"
    std::string_view operation;  // "dialog:ask"
};

// Every facility request kind the bridge serves.
std::span<const facility_kind> facility_operations();

// The facility operation a bridge request kind asks for ("dialog.ask" ->
// "dialog:ask"); "unknown:<kind>" for a kind not in facility_operations().
std::string facility_operation(std::string_view kind);

}  // namespace brenwick::shell
