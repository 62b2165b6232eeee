// GIO picks its proxy resolver from the extensions installed (glib-
// networking's): "gnome" where XDG_CURRENT_DESKTOP names GNOME, which reads
// org.gnome.system.proxy through GSettings and, in mode "auto", asks the
// org.gtk.GLib.PACRunner D-Bus service to fetch and run the script (or to
// find one by WPAD); "libproxy" elsewhere, which reads the *_proxy
// variables (and a KDE session's settings). Neither says which setting
// chose the answer, so the source is told apart here: the GNOME resolver's
// answer comes from the mode it read, another's from the environment when
// a proxy variable is set.
#include "updater/curl/desktop_proxy.h"

#include <gio/gio.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <expected>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#include "updater/curl/proxy_choice.h"
#include "updater/http_client_backend.h"

namespace brenwick::updater {
namespace {

struct object_deleter {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct strv_deleter {
    void operator()(gchar** list) const { g_strfreev(list); }
};
struct error_deleter {
    void operator()(GError* error) const { g_error_free(error); }
};
struct text_deleter {
    void operator()(gchar* text) const { g_free(text); }
};
using settings_ptr = std::unique_ptr<GSettings, object_deleter>;
using resolver_ptr = std::unique_ptr<GProxyResolver, object_deleter>;
using strv_ptr = std::unique_ptr<gchar*, strv_deleter>;
using error_ptr = std::unique_ptr<GError, error_deleter>;
using text_ptr = std::unique_ptr<gchar, text_deleter>;
using cancellable_ptr = std::unique_ptr<GCancellable, object_deleter>;

// Cancels a lookup that is not over within its limit: GLib's PAC runner
// may wait on a script server that never answers, and GIO gives up a
// lookup whose cancellable is cancelled (the D-Bus call to the runner
// included).
class cancel_after {
public:
    cancel_after(GCancellable* cancellable, std::chrono::milliseconds limit)
        : m_thread([this, cancellable, limit] {
              std::unique_lock lock(m_lock);
              if (!m_ended.wait_for(lock, limit, [this] { return m_over; }))
                  g_cancellable_cancel(cancellable);
          }) {}
    ~cancel_after() {
        {
            std::lock_guard lock(m_lock);
            m_over = true;
        }
        m_ended.notify_one();
        m_thread.join();
    }
    cancel_after(const cancel_after&) = delete;
    cancel_after& operator=(const cancel_after&) = delete;

private:
    std::mutex m_lock;
    std::condition_variable m_ended;
    bool m_over = false;
    std::thread m_thread;  // last: it uses the members above
};

// The settings of `schema_id`, or none where the schema is not installed:
// g_settings_new() would abort the program for a missing schema, a lookup
// in the default schema source first does not.
settings_ptr settings_if_installed(const char* schema_id) {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source)
        return nullptr;
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, schema_id, TRUE);
    if (!schema)
        return nullptr;
    settings_ptr settings(g_settings_new_full(schema, nullptr, nullptr));
    g_settings_schema_unref(schema);
    return settings;
}

std::string string_setting(GSettings* settings, const char* key) {
    text_ptr value(g_settings_get_string(settings, key));
    return value ? std::string(value.get()) : std::string();
}

// GNOME's choice of mode, as the report names it, and its script.
struct desktop_mode {
    std::string source = "none";
    std::string script_url;
};

desktop_mode read_desktop_mode() {
    desktop_mode mode;
    settings_ptr proxy = settings_if_installed("org.gnome.system.proxy");
    if (!proxy)
        return mode;
    const std::string script = string_setting(proxy.get(), "autoconfig-url");
    mode.source = desktop_proxy_source(string_setting(proxy.get(), "mode"), script);
    if (mode.source == "script")
        mode.script_url = script;
    return mode;
}

// The sign-in GNOME's network settings keep with the HTTP proxy, which
// they apply to every proxy they choose.
std::optional<proxy_credentials> read_desktop_credentials() {
    settings_ptr http = settings_if_installed("org.gnome.system.proxy.http");
    if (!http || !g_settings_get_boolean(http.get(), "use-authentication"))
        return std::nullopt;
    proxy_credentials credentials{string_setting(http.get(), "authentication-user"),
                                  string_setting(http.get(), "authentication-password")};
    if (credentials.user.empty())
        return std::nullopt;
    return credentials;
}

bool environment_names_proxy() {
    constexpr std::array names = {"https_proxy", "HTTPS_PROXY", "http_proxy", "all_proxy",
                                  "ALL_PROXY",   "no_proxy",    "NO_PROXY"};
    for (const char* name : names) {
        if (const char* value = std::getenv(name); value && *value)
            return true;
    }
    return false;
}

// libproxy's resolver, which follows the environment, made apart from
// the default one; none where glib-networking was built without it.
resolver_ptr environment_resolver() {
    GIOExtensionPoint* point = g_io_extension_point_lookup(G_PROXY_RESOLVER_EXTENSION_POINT_NAME);
    GIOExtension* extension =
        point ? g_io_extension_point_get_extension_by_name(point, "libproxy") : nullptr;
    if (!extension)
        return nullptr;
    return resolver_ptr(
        static_cast<GProxyResolver*>(g_object_new(g_io_extension_get_type(extension), nullptr)));
}

// The first address GIO gives that libcurl can use, or empty for direct
// (libcurl takes one proxy, so the list's later fallbacks are not tried).
std::expected<std::string, std::string> look_up(GProxyResolver* resolver, const std::string& url,
                                                std::chrono::milliseconds limit) {
    cancellable_ptr cancellable(g_cancellable_new());
    GError* raw_error = nullptr;
    strv_ptr answers;
    {
        cancel_after watchdog(cancellable.get(), limit);
        answers.reset(
            g_proxy_resolver_lookup(resolver, url.c_str(), cancellable.get(), &raw_error));
    }
    error_ptr error(raw_error);
    if (!answers && g_cancellable_is_cancelled(cancellable.get()))
        return std::unexpected("no answer within " + seconds_text(limit) + " s");
    if (!answers)
        return std::unexpected(error ? std::string(error->message) : std::string("no answer"));
    for (gchar** answer = answers.get(); *answer; ++answer) {
        if (std::string_view(*answer) == "direct://")
            return std::string();
        if (auto address = curl_proxy_address(*answer))
            return *address;
    }
    return std::unexpected(std::string("no proxy address libcurl can use"));
}

// The type's name is the one sign of which extension GIO chose.
bool gnome_resolver(GProxyResolver* resolver) {
    return resolver && std::string_view(G_OBJECT_TYPE_NAME(resolver)) == "GProxyResolverGnome";
}

}  // namespace

std::string describe_desktop_proxy() {
    if (!gnome_resolver(g_proxy_resolver_get_default()))
        return {};
    const desktop_mode mode = read_desktop_mode();
    return "GNOME settings: " + mode.source +
           (mode.script_url.empty() ? std::string() : " (" + mode.script_url + ")");
}

proxy_decision decide_proxy(const std::string& url, const std::optional<std::string>& option,
                            std::chrono::milliseconds limit) {
    proxy_decision decision;
    if (option) {
        decision.source = "option";
        decision.address = *option;
        return decision;
    }
    GProxyResolver* resolver = g_proxy_resolver_get_default();
    const bool gnome = gnome_resolver(resolver);
    desktop_mode mode;
    resolver_ptr from_environment;
    if (gnome) {
        mode = read_desktop_mode();
        // GNOME's mode "none" leaves the choice to the environment, as a
        // program started from a terminal of that session expects.
        if (mode.source == "none" && environment_names_proxy() &&
            (from_environment = environment_resolver())) {
            resolver = from_environment.get();
            mode.source = "environment";
        }
    } else {
        mode.source = environment_names_proxy() ? "environment" : "none";
    }
    if (!resolver) {
        decision.source = "none";
        return decision;
    }
    auto address = look_up(resolver, url, limit);
    decision.source = mode.source;
    decision.script_url = mode.script_url;
    if (!address) {
        decision.note =
            "proxy lookup for " + url + " failed (" + address.error() + "): connecting directly";
        return decision;
    }
    decision.address = *address;
    if (!gnome && !decision.address.empty() && decision.source == "none")
        decision.source = "manual";  // a desktop's settings that libproxy read
    if (gnome && from_environment == nullptr && !decision.address.empty())
        decision.credentials = read_desktop_credentials();
    return decision;
}

}  // namespace brenwick::updater
