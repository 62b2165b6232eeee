#include "shell/gtk/bridge.h"

#include <memory>
#include <string>
#include <vector>

#include "shell/bridge_scripts.h"
#include "shell/gtk/gtk_handles.h"
#include "shell/gtk/gtk_shell.h"

namespace brenwick::shell::gtk {
namespace {

constexpr const char* k_world = "brenwick-bridge";

// A page's pending reply. WebKit's objects may only be touched on the main
// thread, so the last owner, which may be a worker, hands the release there.
struct pending_reply {
    pending_reply(WebKitScriptMessageReply* r, JSCContext* c)
        : reply(webkit_script_message_reply_ref(r)), context(JSC_CONTEXT(g_object_ref(c))) {}
    script_reply_ptr reply;
    gobject_ptr<JSCContext> context;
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

// The UTF-8 text of a JavaScript string. jsc_value_to_string converts
// the engine's own string (Latin-1 or UTF-16) into new memory: the one
// copy of a picture's text, which the std::string then takes.
std::string text_of(JSCValue* value) {
    const gchar_ptr raw(jsc_value_to_string(value));
    return raw ? std::string(raw.get()) : std::string();
}

// The relay's array [message text, long text...]; an element that is not
// a string gives an empty message text, which the router refuses.
std::pair<std::string, std::vector<std::string>> read_parts(JSCValue* array) {
    const gobject_ptr<JSCValue> length(jsc_value_object_get_property(array, "length"));
    const int count = length ? jsc_value_to_int32(length.get()) : 0;
    std::pair<std::string, std::vector<std::string>> parts;
    for (int i = 0; i < count; ++i) {
        const gobject_ptr<JSCValue> item(
            jsc_value_object_get_property_at_index(array, static_cast<guint>(i)));
        if (!item || !jsc_value_is_string(item.get())) {
            return {};
        }
        if (i == 0) {
            parts.first = text_of(item.get());
        } else {
            parts.second.push_back(text_of(item.get()));
        }
    }
    return parts;
}

}  // namespace

bridge::bridge(gtk_shell& shell, bridge_router& router) : m_shell(shell), m_router(router) {}

const char* bridge::world_name() {
    return k_world;
}

WebKitUserContentManager* bridge::make_content_manager() {
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    const std::string pattern = m_shell.app_prefix() + "*";
    const char* allow[] = {pattern.c_str(), nullptr};
    const std::string main_script = bridge_main_world_script();
    // Long texts apart: WebKit hands a posted string to this process as it
    // is (a structured clone), where a JSON text would have it escaped, and
    // parsed back here at a fraction of the speed.
    const std::string relay = bridge_relay_script(
        m_router.token(),
        "window.webkit.messageHandlers." + std::string(k_bridge_handler) + ".postMessage(m)", {},
        true);
    const user_script_ptr page_script(
        webkit_user_script_new(main_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr));
    const user_script_ptr relay_script(webkit_user_script_new_for_world(
        relay.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, k_world, allow, nullptr));
    // The relay must exist before the page's script dispatches its first request.
    webkit_user_content_manager_add_script(manager, relay_script.get());
    webkit_user_content_manager_add_script(manager, page_script.get());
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
                const gobject_ptr<JSCValue> js(
                    jsc_value_new_string(held->context.get(), text.c_str()));
                webkit_script_message_reply_return_value(held->reply.get(), js.get());
            } else {
                webkit_script_message_reply_return_error_message(held->reply.get(),
                                                                 answer.error().c_str());
            }
        });
    };
}

gboolean bridge::on_message(WebKitUserContentManager* manager, JSCValue* value,
                            WebKitScriptMessageReply* reply, gpointer data) {
    auto* self = static_cast<bridge*>(data);
    const responder respond = self->make_responder(value, reply);
    const message_sender sender = self->m_shell.sender_of_content_manager(manager);
    if (jsc_value_is_array(value)) {
        auto [text, long_texts] = read_parts(value);
        self->m_router.handle(text, std::move(long_texts), sender, respond);
        return TRUE;
    }
    // Anything but a text or the relay's array is refused by the router as
    // a message without the token.
    const gchar_ptr raw(jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr);
    self->m_router.handle(raw ? std::string_view(raw.get()) : std::string_view(), sender, respond);
    return TRUE;
}

}  // namespace brenwick::shell::gtk
