// Pieces of the WHATWG URL parser shared by its state machine and its host
// parser: percent-encode sets and host parsing.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace brenwick::url_detail {

// The percent-encode sets of the URL standard, each a superset of the one
// before it (C0 control < fragment, query < special query, path < userinfo).
enum class encode_set { c0_control, fragment, query, special_query, path, userinfo };

// True when `byte` must be written as %XX in a component using `set`.
bool in_encode_set(unsigned char byte, encode_set set);

// Appends `byte` to `out`, percent-encoded when `set` asks for it.
void append_encoded(std::string& out, unsigned char byte, encode_set set);

// Parses a host as the standard's host parser does and returns its
// serialisation. `opaque` is true for the hosts of non-special schemes.
// Fails with the parser's text ("invalid IPv6 address", "invalid domain
// character", "invalid international domain name", "international domain
// names unavailable", "invalid IPv4 address").
std::expected<std::string, std::string> parse_host(std::string_view input, bool opaque);

// Parses the text between "[" and "]" as an IPv6 address and returns it
// serialised with brackets, or fails with "invalid IPv6 address".
std::expected<std::string, std::string> parse_ipv6(std::string_view input);

// The standard's "domain to ASCII" with beStrict false: ASCII lower-casing
// when no label needs IDNA, else UTS #46 non-transitional processing
// without hyphen or DNS length checks. Fails with "invalid international
// domain name", or with "international domain names unavailable" when a
// name needs UTS #46 and the system has no ICU.
std::expected<std::string, std::string> domain_to_ascii(std::string_view domain);

// The value of an ASCII hexadecimal digit, or -1 for any other character.
int hex_value(char c);

// Each "%XX" (two hex digits) as the byte it stands for; a "%" without two
// hex digits after it stays as it is.
std::string percent_decode(std::string_view input);

}  // namespace brenwick::url_detail
