#include "shell/gtk/bridge.h"

#include <memory>

#include "shell/bridge_scripts.h"
#include "shell/gtk/dialogs.h"
#include "shell/gtk/gtk_shell.h"

namespace brenwick::shell::gtk {
namespace {

constexpr const char* k_world = "brenwick-bridge";

// Holds a page's pending reply until the host answers, from any thread.
struct pending_reply {
    pending_reply(WebKitScriptMessageReply* r, JSCContext* c)
        : reply(webkit_script_message_reply_ref(r)), context(JSC_CONTEXT(g_object_ref(c))) {}
    pending_reply(const pending_reply&) = delete;
    pending_reply& operator=(const pending_reply&) = delete;
    WebKitScriptMessageReply* reply;
    JSCContext* context;
    ~pending_reply() {
        webkit_script_message_reply_unref(reply);
        g_object_unref(context);
    }
};

bool same_token(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// The facility operation a bridge message asks for, for the capability check.
std::string operation_of(std::string_view kind) {
    if (kind == "dialog.ask") return "dialog:ask";
    if (kind == "dialog.message") return "dialog:message";
    if (kind == "dialog.confirm") return "dialog:confirm";
    if (kind == "shell.open") return "shell:open";
    if (kind == "updater.check") return "updater:check";
    if (kind == "updater.downloadAndInstall") return "updater:download_and_install";
    if (kind == "deepLink.getCurrent") return "deep-link:get_current";
    return std::string(kind);
}

}  // namespace

bridge::bridge(gtk_shell& shell) : m_shell(shell), m_token(make_bridge_token()) {}

const char* bridge::world_name() { return k_world; }

WebKitUserContentManager* bridge::make_content_manager() {
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    const std::string pattern = m_shell.app_prefix() + "*";
    const char* allow[] = {pattern.c_str(), nullptr};
    const std::string main_script = bridge_main_world_script();
    const std::string relay = bridge_relay_script(
        m_token, "window.webkit.messageHandlers." + std::string(k_bridge_handler) + ".postMessage(m)");
    WebKitUserScript* page_script =
        webkit_user_script_new(main_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    WebKitUserScript* relay_script = webkit_user_script_new_for_world(
        relay.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
        k_world, allow, nullptr);
    // The relay must exist before the page's script dispatches its first request.
    webkit_user_content_manager_add_script(manager, relay_script);
    webkit_user_content_manager_add_script(manager, page_script);
    webkit_user_script_unref(relay_script);
    webkit_user_script_unref(page_script);
    const std::string handler(k_bridge_handler);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, handler.c_str(), k_world);
    const std::string signal = "script-message-with-reply-received::" + handler;
    g_signal_connect(manager, signal.c_str(), G_CALLBACK(on_message), this);
    return manager;
}

gboolean bridge::on_message(WebKitUserContentManager* manager, JSCValue* value, WebKitScriptMessageReply* reply,
                            gpointer data) {
    static_cast<bridge*>(data)->handle(manager, value, reply);
    return TRUE;
}

void bridge::handle(WebKitUserContentManager* manager, JSCValue* value, WebKitScriptMessageReply* reply) {
    auto held = std::make_shared<pending_reply>(reply, jsc_value_get_context(value));
    gtk_shell& shell = m_shell;
    responder respond = [held, &shell](result answer) {
        shell.post([held, answer = std::move(answer)] {
            if (answer) {
                const std::string text = answer->dump();
                JSCValue* js = jsc_value_new_string(held->context, text.c_str());
                webkit_script_message_reply_return_value(held->reply, js);
                g_object_unref(js);
            } else {
                webkit_script_message_reply_return_error_message(held->reply, answer.error().c_str());
            }
        });
    };

    nlohmann::json message;
    if (jsc_value_is_string(value)) {
        char* text = jsc_value_to_string(value);
        message = nlohmann::json::parse(text, nullptr, false);
        g_free(text);
    }
    if (!message.is_object() || !message.contains("token") || !message["token"].is_string() ||
        !same_token(message["token"].get<std::string>(), m_token)) {
        respond(std::unexpected(std::string("bridge message refused: missing or wrong token")));
        return;
    }
    const std::string kind = message.value("kind", "");
    const nlohmann::json payload = message.contains("payload") ? message["payload"] : nlohmann::json::object();

    window_entry* entry = nullptr;
    for (const char* label : {"main", "tool"}) {
        auto* candidate = m_shell.find(label);
        if (candidate && webkit_web_view_get_user_content_manager(candidate->view) == manager) entry = candidate;
    }
    const char* uri = entry ? webkit_web_view_get_uri(entry->view) : nullptr;
    facility_request request{entry ? entry->label : std::string(),
                             entry && entry->is_main_page && uri && std::string_view(uri).starts_with(m_shell.app_prefix()),
                             operation_of(kind)};

    if (kind == "invoke") {
        const std::string name = payload.value("name", "");
        nlohmann::json args = payload.contains("args") && payload["args"].is_object() ? payload["args"]
                                                                                      : nlohmann::json::object();
        if (!request.from_app_page || request.window_label != "main") {
            respond(std::unexpected("Command " + name + " not allowed here"));
            return;
        }
        const command_request command{name, std::move(args), request.window_label, respond};
        if (!m_shell.options().on_command || !m_shell.options().on_command(command)) {
            respond(std::unexpected("Command " + name + " not found"));
        }
        return;
    }
    if (m_shell.options().authorize) {
        if (auto allowed = m_shell.options().authorize(request); !allowed) {
            respond(std::unexpected(allowed.error()));
            return;
        }
    }
    GtkWindow* parent = entry ? GTK_WINDOW(entry->window) : nullptr;
    if (kind == "dialog.ask") {
        show_dialog(parent, dialog_kind::ask, payload.value("title", ""), payload.value("message", ""),
                    payload.value("kind", "info"), respond);
    } else if (kind == "dialog.message") {
        show_dialog(parent, dialog_kind::message, "", payload.value("text", ""), "info", respond);
    } else if (kind == "dialog.confirm") {
        show_dialog(parent, dialog_kind::confirm, "", payload.value("text", ""), "info", respond);
    } else if (kind == "shell.open") {
        const std::string address = payload.value("address", "");
        if (!m_shell.options().open_allowed || !m_shell.options().open_allowed(address)) {
            respond(std::unexpected("shell:open refused: the address is outside the allowed scope: " + address));
            return;
        }
        auto opened = m_shell.open_externally(address);
        respond(opened ? result(nullptr) : result(std::unexpected(opened.error())));
    } else if (kind == "updater.check" && m_shell.options().updater.check) {
        m_shell.options().updater.check(payload.contains("options") ? payload["options"] : nlohmann::json::object(),
                                         respond);
    } else if (kind == "updater.downloadAndInstall" && m_shell.options().updater.download_and_install) {
        const std::string channel = payload.value("channel", "");
        update_event_sink sink = [&shell, channel](nlohmann::json event) {
            shell.evaluate_in_bridge_world("main", bridge_event_script(channel, event.dump()));
        };
        m_shell.options().updater.download_and_install(payload.value("rid", std::uint64_t{0}), std::move(sink),
                                                        respond);
    } else if (kind == "deepLink.getCurrent") {
        respond(m_shell.options().current_deep_link ? m_shell.options().current_deep_link() : nullptr);
    } else {
        respond(std::unexpected("unknown bridge request: " + kind));
    }
}

}  // namespace brenwick::shell::gtk
