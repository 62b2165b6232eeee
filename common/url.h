// A WHATWG URL parser for absolute URLs.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace brenwick {

// A parsed absolute URL; `href` is its normalised serialisation.
struct url {
    std::string href;
    std::string scheme;  // without ":"
    std::string username;
    std::string password;
    std::optional<std::string> host;      // serialised host (IDNA applied), if any
    std::optional<std::uint16_t> port;    // absent when default or none
    std::string path;                     // serialised path
    std::optional<std::string> query;     // without "?"
    std::optional<std::string> fragment;  // without "#"
};

// Parses `input` as an absolute URL (no base). Fails with one of: "empty
// host", "invalid international domain name", "international domain names
// unavailable" (a host that needs IDNA on a system without ICU), "invalid
// port number",
// "invalid IPv4 address", "invalid IPv6 address", "invalid domain
// character", "relative URL without a base", "URLs more than 4 GB are not
// supported".
std::expected<url, std::string> parse_url(std::string_view input);

// The bytes a percent-encoded component stands for: each "%XX" (two hex
// digits) as its byte, a "%" without them as it is (the URL standard's
// percent-decoding).
std::string percent_decode(std::string_view component);

}  // namespace brenwick
