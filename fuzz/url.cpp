// The URL parser: any input parses or fails with a text; a parsed URL's
// href parses again to the same href, and its parts are what the href says.
#include "common/url.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brenwick;
    const auto text = fuzz::as_text(data, size);
    const auto parsed = parse_url(text);
    if (!parsed) {
        if (parsed.error().empty())
            fuzz::fail("failure without a text", text);
        return 0;
    }
    if (!parsed->href.starts_with(parsed->scheme + ":"))
        fuzz::fail("href does not begin with the scheme", parsed->href, parsed->scheme);
    const auto again = parse_url(parsed->href);
    if (!again)
        fuzz::fail("href does not parse again", parsed->href, again.error());
    if (again->href != parsed->href)
        fuzz::fail("href changes when parsed again", parsed->href, again->href);
    if (again->scheme != parsed->scheme || again->host != parsed->host ||
        again->port != parsed->port || again->path != parsed->path ||
        again->query != parsed->query || again->fragment != parsed->fragment ||
        again->username != parsed->username || again->password != parsed->password) {
        fuzz::fail("parts change when the href is parsed again", parsed->href, again->href);
    }
    return 0;
}
