// The pure parts of choosing a request's proxy and its sign-in on Linux:
// what a desktop's proxy mode is called in a report, which schemes a
// proxy's Proxy-Authenticate headers offer, which sign-ins libcurl may
// answer, and how a proxy address from GIO is handed to libcurl.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brenwick::updater {

// The report's source for GNOME's proxy settings (org.gnome.system.proxy):
// "manual" for mode "manual"; for mode "auto", "script" when an automatic
// configuration address is set and "auto-detection" (WPAD) when it is
// empty; "none" for any other mode ("none", or one this code does not know).
std::string desktop_proxy_source(std::string_view mode, std::string_view autoconfig_url);

// The schemes one Proxy-Authenticate header value offers, in its order:
// "Negotiate, NTLM" and "Basic realm=\"a, b\", NTLM" both give their two.
// A scheme is a token that starts a challenge; parameters (name=value,
// quoted strings with commas) and token68 data ("NTLM TlRMTVN...") are not.
std::vector<std::string> offered_schemes(std::string_view header_value);

// The schemes of several Proxy-Authenticate headers as one text, each once,
// as the failure text names them: "Negotiate, NTLM, Basic".
std::string schemes_text(const std::vector<std::string>& header_values);

// libcurl's CURLAUTH_* bits for a proxy's sign-in: Negotiate and NTLM with
// the user's identity always, Basic only when the desktop's settings hold
// the user name and password (Basic would otherwise send empty ones).
unsigned long proxy_auth_flags(bool desktop_credentials);

// The scheme an outgoing header line answers: "Negotiate" for
// "Proxy-Authorization: Negotiate YII...", empty for any other line. Only
// the scheme is read, never the credentials after it.
std::string answered_scheme(std::string_view header_line);

// A proxy address as GIO gives it ("http://user:pw@host:3128",
// "socks://host:1080") in the form libcurl takes: "socks://" as libcurl's
// "socks5://", the rest as it is (libcurl decodes a user name and password
// in it). None for "direct://" and for schemes libcurl has no proxy for
// (the caller then tries the next address GIO gave).
std::optional<std::string> curl_proxy_address(std::string_view gio_address);

// Whether a proxy address carries a user name (and password) before its
// host: "http://user:pw@host:3128", "user@host".
bool address_has_credentials(std::string_view address);

// "host:port" of a proxy address for a report, without its scheme, user
// name or password: "proxy.example:3128".
std::string shown_proxy(std::string_view address);

}  // namespace brenwick::updater
