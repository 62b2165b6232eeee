#include "host/open_scope.h"

#include <gtest/gtest.h>

#include <string_view>

#include "common/unicode_icu.h"

namespace brenwick {
namespace {

using namespace std::string_view_literals;

struct scope_case {
    std::string_view address;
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
        {"https://ab\0c"sv, false},           // would be cut short at the NUL
        {"https://ab\xC3", false},            // not UTF-8
        {"https://\u200Dx", true},            // a join control
    };
    for (const auto& c : cases) EXPECT_EQ(open_scope_allows(c.address), c.allowed) << c.address;
}

// The first character after the scheme decides, by its general category:
// letters, marks, decimal digits, letter numbers and connector punctuation
// are word characters; symbols, other numbers, spaces and other
// punctuation are not.
TEST(open_scope, word_character_follows_the_unicode_categories) {
    if (!unicode_available()) {
        GTEST_SKIP() << "this system has no ICU (icu.dll): the word class is ASCII and Hangul only";
    }
    const scope_case cases[] = {
        {"https://가나", true},          // Hangul syllable (Lo)
        {"https://\u1100\u1161", true},  // Hangul Jamo (Lo)
        {"https://中国", true},          // Han ideograph (Lo)
        {"https://Ölwerk", true},        // Latin-1 letter (Lu)
        {"https://\u02B0x", true},       // modifier letter (Lm)
        {"https://\u0301x", true},       // combining acute accent (Mn)
        {"https://\u0903x", true},       // Devanagari visarga (Mc)
        {"https://\u20DDx", true},       // enclosing circle (Me)
        {"https://\u0663x", true},       // Arabic-Indic digit three (Nd)
        {"https://\u216Bx", true},       // Roman numeral twelve (Nl)
        {"https://\u203Fx", true},       // undertie (Pc)
        {"https://\u2603.net", false},   // snowman (So)
        {"https://\U0001F600x", false},  // emoji (So)
        {"https://\u2460x", false},      // circled digit one (No)
        {"https://\u00A0x", false},      // no-break space (Zs)
        {"https://\u2010x", false},      // hyphen (Pd)
        {"https://\u00B7x", false},      // middle dot (Po)
        {"https://\u00ABx", false},      // left guillemet (Pi)
        {"https://\u00ADx", false},      // soft hyphen (Cf)
        {"https://\uE000x", false},      // private use (Co)
        {"https://\U000E0001x", false},  // language tag (Cf)
    };
    for (const auto& c : cases) EXPECT_EQ(open_scope_allows(c.address), c.allowed) << c.address;
}

}  // namespace
}  // namespace brenwick
