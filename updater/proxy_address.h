// The proxy setting of the check options, read for HTTP clients that take a
// plain HTTP proxy as "host:port" (WinHTTP). libcurl reads the setting
// itself; this reading follows libcurl's for the forms both can serve, so
// one setting reaches the same proxy on every platform.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace brenwick::updater {

// "host:port" for "host", "host:port", "http://host:port" or any of them
// with a trailing "/..." (the scheme's case ignored, an IPv6 host in
// brackets). Without a port, 1080 (libcurl's default). Nothing for an empty
// or blank setting, which turns the proxy off. Fails for other schemes
// (https://, socks5://, ...), a user name or password in the address, a bad
// port, and a host with characters that could start another entry of a
// proxy list (blanks, ";", "=", controls).
std::expected<std::optional<std::string>, std::string> http_proxy_server(std::string_view setting);

// `text` (a proxy address, a proxy list as WinHTTP and the environment
// write them, or a configuration script's address) with any user name and
// password in it shown as "***", so that nothing secret reaches a report or
// a log: "http://***@proxy:8080". Each entry (between ";" and blanks) is
// masked from after its "scheme=" and "scheme://" up to its last "@": a
// password holding "@", "=" or "/" is hidden whole, and a path holding "@"
// is hidden with it rather than risk showing a password.
std::string mask_proxy_credentials(std::string_view text);

}  // namespace brenwick::updater
