// The text side of deep links: recognising the program's links, taking a
// login link's query and writing the script that delivers it. Free of the
// shell and of threads.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brenwick {

// The scheme's prefix; a text beginning with it is a deep link.
inline constexpr std::string_view k_deep_link_prefix = "quillo://";
// A text beginning with this is a login link (anything may follow).
inline constexpr std::string_view k_login_link_prefix = "quillo://login";

// True when `text` begins with "quillo://" (byte-exact, case-sensitive).
bool is_deep_link(std::string_view text);

// True when `text` begins with "quillo://login" (byte-exact, case-sensitive).
bool is_login_link(std::string_view text);

// The query of a login link: the text between its first "?" and the next
// "?" (or the end). Nothing is decoded. Empty optional when `text` is not a
// login link or has no "?"; an empty view when the link ends with "?".
std::optional<std::string_view> login_query(std::string_view text);

// `text` as the content of a single-quoted JavaScript string: backslash,
// apostrophe, line feed, carriage return, U+2028 and U+2029 escaped, every
// other byte unchanged.
std::string escape_js_single_quoted(std::string_view text);

// "window.handleDeepLink('" + escaped query + "');".
std::string delivery_script(std::string_view query);

}  // namespace brenwick
