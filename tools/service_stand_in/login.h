// The main web site's login page: a form that sends the browser back to the
// program's login link with the member's number and name.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace brenwick::service {

// True when `app_url` may be used as the return address: it begins with
// "quillo://" and holds no control characters, spaces or backslashes. Any
// other address would make the login page an open redirect.
bool is_allowed_app_url(std::string_view app_url);

// `app_url` + "?" (or "&" when it already has a query) + "memNo=" + number +
// "&memName=" + name, both encoded as URI components. Fails when the address
// is not allowed or the member number is empty.
std::expected<std::string, std::string> login_return_address(std::string_view app_url,
                                                             std::string_view mem_no,
                                                             std::string_view mem_name);

// Percent-encodes every byte except ASCII letters, digits and - _ . ! ~ * ' ( ),
// as JavaScript's encodeURIComponent does for valid UTF-8.
std::string encode_uri_component(std::string_view text);

// The login form page for an allowed `app_url`.
std::string login_page_html(std::string_view app_url);

// A small page with a title and one message line, both escaped.
std::string message_page_html(std::string_view title, std::string_view message);

}  // namespace brenwick::service
