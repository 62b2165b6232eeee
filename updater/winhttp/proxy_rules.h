// The rules of the Windows client's proxy choice and sign-in that need no
// Windows call: which entry of the user's Internet settings applies to an
// address, which sign-in the updater answers, what a failed automatic
// configuration leads to, and how a proxy is named where people read it.
// The numbers are WinHTTP's (winhttp.h), checked against it where the
// client includes it (proxy_choice.cpp).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brenwick::updater::winhttp {

// WINHTTP_AUTH_SCHEME_*: the sign-in schemes a proxy may offer.
inline constexpr unsigned long k_scheme_basic = 0x1;
inline constexpr unsigned long k_scheme_ntlm = 0x2;
inline constexpr unsigned long k_scheme_passport = 0x4;
inline constexpr unsigned long k_scheme_digest = 0x8;
inline constexpr unsigned long k_scheme_negotiate = 0x10;

// True when `host` (a name or an address, without port or brackets) is in
// `bypass`, the Internet settings' ProxyOverride: entries separated by ";"
// (blanks and "," too), each a host pattern with "*" matching any run of
// characters, compared without case, optionally after "scheme://" and
// before ":port" (then `port` must be that port); "<local>" stands for any
// name without a dot.
bool bypasses_proxy(std::string_view host, unsigned port, std::string_view bypass);

// The "host:port" of `proxy_server` (the Internet settings' ProxyServer)
// that serves an address of the given scheme: "https=h:p" for https,
// "http=h:p" for http, else the first entry that names no scheme. A
// "scheme://" before the address is dropped. Nothing when no entry serves
// it (the request then goes direct).
std::optional<std::string> proxy_for_scheme(std::string_view proxy_server, bool secure);

// The first proxy of a list from an automatic configuration script
// ("a:8080;b:3128", "https=a:8080"), as the report names it.
std::string first_proxy(std::string_view list);

// The scheme the updater answers a proxy's challenge with, out of the
// `offered` set (WINHTTP_AUTH_SCHEME_* bits): Negotiate, else NTLM, both
// with the logged-on user's identity. Nothing for Basic, Digest or Passport
// alone: the system holds no proxy password for the updater, and it never
// asks the user for one.
std::optional<unsigned long> proxy_sign_in_scheme(unsigned long offered);

// The name of one scheme bit ("Negotiate", "NTLM", "Basic", "Digest",
// "Passport"); empty for anything else.
std::string scheme_name(unsigned long scheme);

// The offered schemes' names, strongest first, joined by ", " ("Negotiate,
// NTLM, Basic"); "none" for an empty set.
std::string scheme_names(unsigned long offered);

// What a failed automatic configuration (WinHttpGetProxyForUrl's error, or
// a request's in WinHTTP's automatic mode) leads to.
enum class script_failure_action {
    // The script could not be fetched or run, or no script was found: the
    // request goes on without it (the manual proxy if one is set, else
    // direct), as the page's browser does.
    go_without_script,
    // The script's server asked for a sign-in: ask again, allowing the
    // user's identity.
    retry_with_sign_in,
    // Anything else (a bad address, no memory): the session's own choice
    // stands.
    leave_to_session,
};
script_failure_action on_script_failure(unsigned long error);

// What a failed automatic configuration's error says, for the report
// (WinHTTP's own texts are not always at hand): "the script could not be
// downloaded (os error 12167)"; other errors as "os error N".
std::string script_failure_text(unsigned long error);

}  // namespace brenwick::updater::winhttp
