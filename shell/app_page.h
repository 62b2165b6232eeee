// The embedded page as the app origin serves it.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brenwick::shell {

// Expands the Brotli-compressed page. Fails when the data is damaged,
// truncated or expands to nothing: a launcher without its page is of no use.
std::expected<std::string, std::string> expand_page(std::span<const std::uint8_t> compressed);

// One answer of the app origin.
struct page_response {
    int status = 200;
    std::string reason;  // "OK", "Not Found"
    std::vector<std::pair<std::string, std::string>> headers;
    std::string_view body;  // points into the page given to serve_app_path
};

// `content_security_policy` with "frame-ancestors 'none'" added as its
// last directive: the policy the app page is served with.
std::string top_document_policy(std::string_view content_security_policy);

// The answer for `path` (the address's path, without query or fragment):
// "/index.html" and "/" give the page with its content type, the
// content-security policy with no frame ancestors allowed and
// "X-Frame-Options: DENY"; anything else is not found.
page_response serve_app_path(std::string_view path, std::string_view page,
                             std::string_view content_security_policy);

// The path of an address under the app origin: "/index.html" for
// "app://localhost/index.html?x=1#top". Empty when the address is not under
// `app_prefix`.
std::string app_path_of(std::string_view address, std::string_view app_prefix);

}  // namespace brenwick::shell
