#include "common/unicode_icu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "common/idna_call.h"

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

// The call sequence both backends share, against a stand-in entry point that
// answers from a script of results: what reaches ICU and which answers count.
struct idna_sequence_case {
    const char* what;
    std::vector<detail::idna_call_result> answers;  // one per call, in order
    std::vector<std::size_t> capacities;            // the buffer size of each call
    std::expected<std::string, idna_failure> expected;
};

TEST(idna_to_ascii_through, retries_an_overflow_once_and_counts_only_the_errors_that_count) {
    const std::string domain = "example";  // a first buffer of 7 + 64 bytes
    const idna_sequence_case cases[] = {
        {"fits at once", {{3, false, false, 0}}, {71}, "abc"},
        {"overflow, then fits",
         {{100, true, false, 0}, {100, false, false, 0}},
         {71, 100},
         std::string(100, 'x')},
        {"overflow twice",
         {{100, true, false, 0}, {120, true, false, 0}},
         {71, 100},
         std::unexpected(idna_failure::invalid)},
        {"failed status", {{3, false, true, 0}}, {71}, std::unexpected(idna_failure::invalid)},
        {"hyphen and length errors are ignored", {{3, false, false, 0x3F}}, {71}, "abc"},
        {"a Bidi error counts",
         {{3, false, false, 0x800}},
         {71},
         std::unexpected(idna_failure::invalid)},
        {"a negative length",
         {{-1, false, false, 0}},
         {71},
         std::unexpected(idna_failure::invalid)},
    };
    for (const auto& c : cases) {
        std::vector<std::size_t> capacities;
        const auto result =
            detail::idna_to_ascii_through(domain, [&](std::string_view name, std::span<char> out) {
                EXPECT_EQ(name, domain) << c.what;
                const auto answer = c.answers.at(capacities.size());
                capacities.push_back(out.size());
                const auto written = std::min<std::size_t>(
                    out.size(), static_cast<std::size_t>(std::max(answer.length, 0)));
                std::fill_n(out.begin(), written, 'x');
                if (written == 3)
                    std::copy_n("abc", 3, out.begin());
                return answer;
            });
        EXPECT_EQ(capacities, c.capacities) << c.what;
        EXPECT_EQ(result, c.expected) << c.what;
    }
}

TEST(idna_to_ascii_through, refuses_a_name_too_long_for_icu_without_calling_it) {
    // Only its length is looked at before the refusal, so no such name is
    // made: the view's characters past the first are never read.
    const char first = 'a';
    const std::string_view huge(&first,
                                std::size_t{std::numeric_limits<std::int32_t>::max() / 8} + 1);
    bool called = false;
    const auto result = detail::idna_to_ascii_through(huge, [&](std::string_view, std::span<char>) {
        called = true;
        return detail::idna_call_result{};
    });
    EXPECT_EQ(result, std::unexpected(idna_failure::invalid));
    EXPECT_FALSE(called);
}

}  // namespace
}  // namespace brenwick
