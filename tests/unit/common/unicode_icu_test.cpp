#include "common/unicode_icu.h"

#include <gtest/gtest.h>

#include <string>

namespace brenwick {
namespace {

// Without ICU every operation says so instead of guessing.
TEST(unicode_icu, without_icu_every_operation_reports_unavailable) {
    if (unicode_available()) {
        GTEST_SKIP() << "ICU is available here";
    }
    EXPECT_FALSE(general_category_of(U'a').has_value());
    const auto ascii = idna_to_ascii("\xED\x95\x9C.kr");
    ASSERT_FALSE(ascii.has_value());
    EXPECT_EQ(ascii.error(), idna_failure::unavailable);
}

struct category_case {
    char32_t code_point;
    general_category category;
};

// Each category from a code point of its own, so a backend that numbers
// the categories wrongly is caught.
TEST(unicode_icu, general_category_of_code_points) {
    if (!unicode_available()) {
        GTEST_SKIP() << "this system has no ICU (icu.dll)";
    }
    using enum general_category;
    const category_case cases[] = {
        {0x0378, unassigned},
        {U'A', uppercase_letter},
        {U'a', lowercase_letter},
        {0x01C5, titlecase_letter},
        {0x02B0, modifier_letter},
        {0xAC00, other_letter},
        {0x0301, non_spacing_mark},
        {0x20DD, enclosing_mark},
        {0x0903, spacing_mark},
        {U'7', decimal_number},
        {0x216B, letter_number},
        {0x2460, other_number},
        {U' ', space_separator},
        {0x2028, line_separator},
        {0x2029, paragraph_separator},
        {U'\n', control},
        {0x200D, format},
        {0xE000, private_use},
        {0xD800, surrogate},
        {U'-', dash_punctuation},
        {U'(', open_punctuation},
        {U')', close_punctuation},
        {U'_', connector_punctuation},
        {U'!', other_punctuation},
        {U'+', math_symbol},
        {U'$', currency_symbol},
        {U'^', modifier_symbol},
        {0x2603, other_symbol},
        {0x00AB, initial_punctuation},
        {0x00BB, final_punctuation},
        {0x110000, unassigned},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(general_category_of(c.code_point), c.category)
            << "U+" << std::hex << static_cast<unsigned>(c.code_point);
    }
}

struct idna_case {
    std::string domain;
    std::string ascii;  // empty when the name is invalid
};

// The URL standard's options: hyphen and DNS length checks off, the Bidi and
// joiner checks on, non-transitional processing.
TEST(unicode_icu, idna_to_ascii_uses_the_url_options) {
    if (!unicode_available()) {
        GTEST_SKIP() << "this system has no ICU (icu.dll)";
    }
    const idna_case cases[] = {
        {"\xED\x95\x9C\xEA\xB8\x80.kr", "xn--bj0bj06e.kr"},
        {"fa\xC3\x9F.de", "xn--fa-hia.de"},   // ß kept: non-transitional
        {"-\xE2\x80\xA0", "xn----xhn"},       // leading hyphen allowed
        {"a\xE2\x80\xA0--", "xn--a---kp0a"},  // hyphens in places 3 and 4 allowed
        {std::string(70, 'a') + "\xE2\x80\xA0", "xn--" + std::string(70, 'a') + "-lk38b"},
        {"a..\xE2\x80\xA0", "a..xn--lvg"},    // empty label allowed
        {"a_b.\xE2\x80\xA0", "a_b.xn--lvg"},  // no STD3 rules
        {"\xE2\x80\x8D.example", ""},         // ZWJ without a virama
        {"\xD9\x8A"
         "a",
         ""},               // Bidi rule
        {"xn--a.com", ""},  // bad Punycode
        {"\xFF.com", ""},   // not UTF-8
    };
    for (const auto& c : cases) {
        const auto ascii = idna_to_ascii(c.domain);
        if (c.ascii.empty()) {
            EXPECT_EQ(ascii, std::unexpected(idna_failure::invalid)) << c.domain;
        } else {
            EXPECT_EQ(ascii, c.ascii) << c.domain;
        }
    }
}

}  // namespace
}  // namespace brenwick
