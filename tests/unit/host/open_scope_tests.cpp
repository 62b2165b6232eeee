#include <gtest/gtest.h>

#include "host/open_scope.h"

namespace brenwick {
namespace {

struct scope_case {
    const char* address;
    bool allowed;
};

TEST(open_scope, matches_the_configured_pattern) {
    const scope_case cases[] = {
        {"https://www.velmora.net/login?appUrl=quillo://login", true},
        {"http://ab", true},  // a word character and one more character
        {"http://a", false},  // nothing left for the final ".+"
        {"https://a/", true},
        {"mailto:teacher@example.com", true},
        {"mailto:?subject=x&body=y", false},  // the share mail names no recipient
        {"tel:0212345678", true},
        {"tel:+82212345678", false},          // "+" is not a word character
        {"HTTPS://www.velmora.net/", false},  // case-sensitive
        {"Mailto:a@b", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.com/", false},
        {"https://-host/", false},
        {"https://_x", true},         // underscore is a word character
        {"https://선생님.kr", true},  // Unicode letters are word characters
        {"https://a\nb", false},      // "." does not match a line feed
        {"https://ab\n", true},
        {"", false},
        {" https://www.velmora.net", false},  // searched from the start
    };
    for (const auto& c : cases) EXPECT_EQ(open_scope_allows(c.address), c.allowed) << c.address;
}

}  // namespace
}  // namespace brenwick
