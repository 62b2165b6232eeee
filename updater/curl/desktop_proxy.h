// The proxy of one updater request on Linux, as the desktop's page gets
// it: GIO's proxy resolver (GNOME's settings, their automatic
// configuration script through GLib's PAC runner, or libproxy and the
// environment elsewhere), with what chose it and the sign-in the desktop's
// settings hold.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace brenwick::updater {

// The user name and password of the desktop's proxy settings.
struct proxy_credentials {
    std::string user;
    std::string password;
};

// What one request goes through.
struct proxy_decision {
    // For CURLOPT_PROXY; empty: a direct connection.
    std::string address;
    // As the report names it: "option", "manual", "script",
    // "auto-detection", "environment" or "none".
    std::string source;
    // The desktop's Basic sign-in, when its settings hold one; none for a
    // proxy chosen by the options or the environment.
    std::optional<proxy_credentials> credentials;
    // The automatic configuration script's address, for "script".
    std::string script_url;
    // Why the connection is direct although a proxy was looked for (a
    // failed resolution); empty otherwise.
    std::string note;
};

// The proxy for `url`: `option` when the caller set one (empty: none at
// all), else what the desktop resolves for that address. Asking may take
// a while (a script is fetched and run by GLib's PAC runner over D-Bus):
// a lookup not over within `limit` is given up, and the request goes
// direct with a note.
proxy_decision decide_proxy(const std::string& url, const std::optional<std::string>& option,
                            std::chrono::milliseconds limit);

// In a GNOME session, its proxy settings as a diagnosis shows them:
// "GNOME settings: manual", "GNOME settings: script (http://p/x.pac)";
// empty elsewhere (libproxy and the environment choose).
std::string describe_desktop_proxy();

}  // namespace brenwick::updater
