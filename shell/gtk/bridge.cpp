#include "shell/gtk/bridge.h"

#include <memory>

#include "shell/bridge_scripts.h"
#include "shell/gtk/dialogs.h"
#include "shell/gtk/gtk_shell.h"

namespace brenwick::shell::gtk {
namespace {

constexpr const char* k_world = "brenwick-bridge";

// A page's pending reply. WebKit's objects may only be touched on the main
// thread, so the last owner, which may be a worker, hands the release there.
struct pending_reply {
    pending_reply(WebKitScriptMessageReply* r, JSCContext* c)
        : reply(webkit_script_message_reply_ref(r)), context(JSC_CONTEXT(g_object_ref(c))) {}
    pending_reply(const pending_reply&) = delete;
    pending_reply& operator=(const pending_reply&) = delete;
    ~pending_reply() {
        webkit_script_message_reply_unref(reply);
        g_object_unref(context);
    }
    WebKitScriptMessageReply* reply;
    JSCContext* context;
};

void release_on_main(pending_reply* held) {
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        +[](gpointer data) -> gboolean {
            delete static_cast<pending_reply*>(data);
            return G_SOURCE_REMOVE;
        },
        held, nullptr);
}

bool same_token(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// The text of `key` in `object`, or `fallback` when it is absent or not a text.
std::string text_of(const nlohmann::json& object, const char* key, const char* fallback = "") {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// The facility operation a bridge request asks for, for the capability check.
std::string operation_of(std::string_view kind) {
    if (kind == "dialog.ask")
        return "dialog:ask";
    if (kind == "dialog.message")
        return "dialog:message";
    if (kind == "dialog.confirm")
        return "dialog:confirm";
    if (kind == "shell.open")
        return "external:open";
    if (kind == "updater.check")
        return "update:check";
    if (kind == "updater.downloadAndInstall")
        return "update:download_and_install";
    if (kind == "deepLink.getCurrent")
        return "deep_link:current";
    return "unknown:" + std::string(kind);
}

}  // namespace

bridge::bridge(gtk_shell& shell) : m_shell(shell), m_token(make_bridge_token()) {}

const char* bridge::world_name() {
    return k_world;
}

WebKitUserContentManager* bridge::make_content_manager() {
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    const std::string pattern = m_shell.app_prefix() + "*";
    const char* allow[] = {pattern.c_str(), nullptr};
    const std::string main_script = bridge_main_world_script();
    const std::string relay =
        bridge_relay_script(m_token, "window.webkit.messageHandlers." +
                                         std::string(k_bridge_handler) + ".postMessage(m)");
    WebKitUserScript* page_script =
        webkit_user_script_new(main_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    WebKitUserScript* relay_script = webkit_user_script_new_for_world(
        relay.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, k_world, allow, nullptr);
    // The relay must exist before the page's script dispatches its first request.
    webkit_user_content_manager_add_script(manager, relay_script);
    webkit_user_content_manager_add_script(manager, page_script);
    webkit_user_script_unref(relay_script);
    webkit_user_script_unref(page_script);
    const std::string handler(k_bridge_handler);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, handler.c_str(),
                                                                           k_world);
    const std::string signal = "script-message-with-reply-received::" + handler;
    g_signal_connect(manager, signal.c_str(), G_CALLBACK(on_message), this);
    return manager;
}

responder bridge::make_responder(JSCValue* value, WebKitScriptMessageReply* reply) {
    std::shared_ptr<pending_reply> held(new pending_reply(reply, jsc_value_get_context(value)),
                                        release_on_main);
    gtk_shell& shell = m_shell;
    return [held, &shell](result answer) {
        shell.post([held, answer = std::move(answer)] {
            if (answer) {
                const std::string text =
                    answer->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
                JSCValue* js = jsc_value_new_string(held->context, text.c_str());
                webkit_script_message_reply_return_value(held->reply, js);
                g_object_unref(js);
            } else {
                webkit_script_message_reply_return_error_message(held->reply,
                                                                 answer.error().c_str());
            }
        });
    };
}

gboolean bridge::on_message(WebKitUserContentManager* manager, JSCValue* value,
                            WebKitScriptMessageReply* reply, gpointer data) {
    auto* self = static_cast<bridge*>(data);
    const responder respond = self->make_responder(value, reply);
    nlohmann::json message;
    if (jsc_value_is_string(value)) {
        char* text = jsc_value_to_string(value);
        message = nlohmann::json::parse(text, nullptr, false);
        g_free(text);
    }
    // Nothing may escape into WebKit's signal emission.
    try {
        self->handle(manager, message, respond);
    } catch (const std::exception& error) {
        respond(std::unexpected(std::string("bridge request failed: ") + error.what()));
    }
    return TRUE;
}

void bridge::handle(WebKitUserContentManager* manager, const nlohmann::json& message,
                    const responder& respond) {
    if (!message.is_object() || !same_token(text_of(message, "token"), m_token)) {
        respond(std::unexpected(std::string("bridge message refused: missing or wrong token")));
        return;
    }
    const std::string kind = text_of(message, "kind");
    const auto payload_it = message.find("payload");
    const nlohmann::json payload = payload_it != message.end() && payload_it->is_object()
                                       ? *payload_it
                                       : nlohmann::json::object();

    const window_entry* entry = m_shell.find_by_content_manager(manager);
    const char* uri = entry ? webkit_web_view_get_uri(entry->view) : nullptr;
    const facility_request request{
        entry ? entry->label : std::string(),
        entry && entry->is_main_page && uri &&
            std::string_view(uri).starts_with(m_shell.app_prefix()),
        kind == "invoke" ? "command:" + text_of(payload, "name") : operation_of(kind)};

    if (kind == "invoke") {
        route_command(request, payload, respond);
        return;
    }
    if (m_shell.options().authorize) {
        if (auto allowed = m_shell.options().authorize(request); !allowed) {
            respond(std::unexpected(allowed.error()));
            return;
        }
    }
    route_facility(entry, kind, payload, respond);
}

void bridge::route_command(const facility_request& request, const nlohmann::json& payload,
                           const responder& respond) {
    const std::string name = text_of(payload, "name");
    // Host commands are for the app's own page in "main" only, like the facilities.
    if (!request.from_app_page || request.window_label != "main") {
        respond(std::unexpected("Command " + name + " not allowed outside the app's own page"));
        return;
    }
    const auto args_it = payload.find("args");
    nlohmann::json args =
        args_it != payload.end() && args_it->is_object() ? *args_it : nlohmann::json::object();
    const command_request command{name, std::move(args), request.window_label, respond};
    if (!m_shell.options().on_command || !m_shell.options().on_command(command)) {
        respond(std::unexpected("Command " + name + " not found"));
    }
}

void bridge::route_facility(const window_entry* entry, const std::string& kind,
                            const nlohmann::json& payload, const responder& respond) {
    const shell_options& options = m_shell.options();
    GtkWindow* parent = entry ? GTK_WINDOW(entry->window) : nullptr;
    if (kind == "dialog.ask") {
        show_dialog(parent, dialog_kind::ask, text_of(payload, "title"),
                    text_of(payload, "message"), text_of(payload, "kind", "info"), respond);
    } else if (kind == "dialog.message") {
        show_dialog(parent, dialog_kind::message, "", text_of(payload, "text"), "info", respond);
    } else if (kind == "dialog.confirm") {
        show_dialog(parent, dialog_kind::confirm, "", text_of(payload, "text"), "info", respond);
    } else if (kind == "shell.open") {
        const std::string address = text_of(payload, "address");
        if (!options.open_allowed || !options.open_allowed(address)) {
            respond(std::unexpected(
                "external:open refused: the address is outside the allowed scope: " + address));
            return;
        }
        auto opened = m_shell.open_externally(address);
        respond(opened ? result(nullptr) : result(std::unexpected(opened.error())));
    } else if (kind == "updater.check" && options.updater.check) {
        const auto it = payload.find("options");
        options.updater.check(
            it != payload.end() && it->is_object() ? *it : nlohmann::json::object(), respond);
    } else if (kind == "updater.downloadAndInstall" && options.updater.download_and_install) {
        const auto rid = payload.find("rid");
        if (rid == payload.end() || !rid->is_number_unsigned()) {
            respond(std::unexpected(
                std::string("update:download_and_install needs the update's record id")));
            return;
        }
        gtk_shell& shell = m_shell;
        update_event_sink sink = [&shell,
                                  channel = text_of(payload, "channel")](nlohmann::json event) {
            shell.evaluate_in_bridge_world("main", bridge_event_script(channel, event.dump()));
        };
        options.updater.download_and_install(rid->get<std::uint64_t>(), std::move(sink), respond);
    } else if (kind == "deepLink.getCurrent") {
        respond(options.current_deep_link ? options.current_deep_link() : nullptr);
    } else {
        respond(std::unexpected("unknown bridge request: " + kind));
    }
}

}  // namespace brenwick::shell::gtk
