#include "shell/bridge_router.h"

#include <array>
#include <utility>

#include "shell/bridge_scripts.h"

namespace brenwick::shell {
namespace {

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

// The object under `key`, or an empty object.
nlohmann::json object_of(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_object() ? *it : nlohmann::json::object();
}

// The object under `key`, moved out of `object` (a picture's text in it is
// not copied), or an empty object.
nlohmann::json take_object(nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_object() ? std::move(*it) : nlohmann::json::object();
}

// Puts each long text back where the relay left its mark ({"<mark>": i}),
// by move. A mark with no such text stays as it is; each text goes once.
void restore_long_texts(nlohmann::json& value, const std::string& mark,
                        std::vector<std::string>& long_texts) {
    if (value.is_array()) {
        for (auto& item : value) restore_long_texts(item, mark, long_texts);
        return;
    }
    if (!value.is_object()) {
        return;
    }
    if (value.size() == 1) {
        const auto index = value.find(mark);
        if (index != value.end() && index->is_number_unsigned() &&
            index->get<std::uint64_t>() < long_texts.size()) {
            value = std::move(long_texts[index->get<std::size_t>()]);
            return;
        }
    }
    for (auto& item : value.items()) restore_long_texts(item.value(), mark, long_texts);
}

}  // namespace

std::span<const facility_kind> facility_operations() {
    static constexpr std::array<facility_kind, 7> operations{{
        {"dialog.ask", "dialog:ask"},
        {"dialog.message", "dialog:message"},
        {"dialog.confirm", "dialog:confirm"},
        {"shell.open", "external:open"},
        {"updater.check", "update:check"},
        {"updater.downloadAndInstall", "update:download_and_install"},
        {"deepLink.getCurrent", "deep_link:current"},
    }};
    return operations;
}

std::string facility_operation(std::string_view kind) {
    for (const auto& known : facility_operations()) {
        if (known.kind == kind)
            return std::string(known.operation);
    }
    return "unknown:" + std::string(kind);
}

bridge_router::bridge_router(const shell_options& options, bridge_backend& backend)
    : m_options(options), m_backend(backend), m_token(make_bridge_token()) {}

void bridge_router::handle(std::string_view message_text, const message_sender& sender,
                           const responder& respond) {
    handle(message_text, {}, sender, respond);
}

void bridge_router::handle(std::string_view message_text, std::vector<std::string> long_texts,
                           const message_sender& sender, const responder& respond) {
    // Nothing may escape into the webview's event dispatch.
    try {
        route(message_text, long_texts, sender, respond);
    } catch (const std::exception& error) {
        respond(std::unexpected(std::string("bridge request failed: ") + error.what()));
    }
}

void bridge_router::route(std::string_view message_text, std::vector<std::string>& long_texts,
                          const message_sender& sender, const responder& respond) {
    nlohmann::json message = nlohmann::json::parse(message_text, nullptr, false);
    if (!message.is_object() || !same_token(text_of(message, "token"), m_token)) {
        respond(std::unexpected(std::string("bridge message refused: missing or wrong token")));
        return;
    }
    const std::string kind = text_of(message, "kind");
    nlohmann::json payload = take_object(message, "payload");
    if (!long_texts.empty()) {
        restore_long_texts(payload, long_text_mark(m_token), long_texts);
    }
    const facility_request request{
        sender.window_label, sender.app_page,
        kind == "invoke" ? "command:" + text_of(payload, "name") : facility_operation(kind)};

    // Commands and facilities alike: the host's one access rule decides,
    // and without one nothing is allowed.
    if (!m_options.authorize) {
        respond(std::unexpected(request.operation + " not allowed: no access rule"));
        return;
    }
    if (auto allowed = m_options.authorize(request); !allowed) {
        respond(std::unexpected(allowed.error()));
        return;
    }
    if (kind == "invoke") {
        route_command(request, payload, respond);
        return;
    }
    route_facility(sender, kind, payload, respond);
}

void bridge_router::route_command(const facility_request& request, nlohmann::json& payload,
                                  const responder& respond) {
    const std::string name = text_of(payload, "name");
    // The arguments (a picture's text among them) move on to the command.
    command_request command{name, take_object(payload, "args"), request.window_label, respond};
    if (!m_options.on_command || !m_options.on_command(command))
        respond(std::unexpected("Command " + name + " not found"));
}

void bridge_router::route_facility(const message_sender& sender, const std::string& kind,
                                   const nlohmann::json& payload, const responder& respond) {
    if (kind == "dialog.ask") {
        m_backend.show_dialog(sender.window_label,
                              {dialog_kind::ask, text_of(payload, "title"),
                               text_of(payload, "message"), text_of(payload, "kind", "info")},
                              respond);
    } else if (kind == "dialog.message") {
        m_backend.show_dialog(sender.window_label,
                              {dialog_kind::message, "", text_of(payload, "text"), "info"},
                              respond);
    } else if (kind == "dialog.confirm") {
        m_backend.show_dialog(sender.window_label,
                              {dialog_kind::confirm, "", text_of(payload, "text"), "info"},
                              respond);
    } else if (kind == "shell.open") {
        const std::string address = text_of(payload, "address");
        if (!m_options.open_allowed || !m_options.open_allowed(address)) {
            respond(std::unexpected(
                "external:open refused: the address is outside the allowed scope: " + address));
            return;
        }
        auto opened = m_backend.open_externally(address);
        respond(opened ? result(nullptr) : result(std::unexpected(opened.error())));
    } else if (kind == "updater.check" && m_options.updater.check) {
        m_options.updater.check(object_of(payload, "options"), respond);
    } else if (kind == "updater.downloadAndInstall" && m_options.updater.download_and_install) {
        const auto rid = payload.find("rid");
        if (rid == payload.end() || !rid->is_number_unsigned()) {
            respond(std::unexpected(
                std::string("update:download_and_install needs the update's record id")));
            return;
        }
        bridge_backend& backend = m_backend;
        update_event_sink sink = [&backend, label = sender.window_label,
                                  channel = text_of(payload, "channel")](nlohmann::json event) {
            backend.deliver_bridge_event(
                label,
                bridge_event_script(
                    channel, event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)));
        };
        m_options.updater.download_and_install(rid->get<std::uint64_t>(), std::move(sink), respond);
    } else if (kind == "deepLink.getCurrent") {
        respond(m_options.current_deep_link ? m_options.current_deep_link() : nullptr);
    } else {
        respond(std::unexpected("unknown bridge request: " + kind));
    }
}

}  // namespace brenwick::shell
