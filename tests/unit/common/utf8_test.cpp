/*
 * Checks decoding, lossy repair, validation and encoding of UTF-8. The decoding table walks each
 * input with next_code_point and compares the whole sequence of code points, so it pins both the
 * values and how far each call advances. The other tests apply the same view of broken input to
 * whole strings.
 */
#include "common/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brenwick {
namespace {

struct decode_case {
    std::string name;
    std::string bytes;
    std::u32string expected;
};

void PrintTo(const decode_case& c, std::ostream* os) {
    *os << c.name;
}

class utf8_decoding : public testing::TestWithParam<decode_case> {};

TEST_P(utf8_decoding, gives_one_replacement_per_maximal_subpart) {
    const auto& c = GetParam();
    std::u32string points;
    // The loop has no step of its own: next_code_point moves `pos` forward through its reference
    // parameter, and must do so even on a broken byte or the loop would not end.
    for (std::size_t pos = 0; pos < c.bytes.size();) {
        points.push_back(next_code_point(c.bytes, pos));
    }
    EXPECT_EQ(points, c.expected);
}

constexpr char32_t r = replacement_character;

// A truncated but so far valid prefix yields one replacement: E2 82 before "A" gives one. In E0 80
// AF the 80 cannot follow E0, so each of the three bytes gives its own. Literals are split where a
// following letter would be read as part of the hex escape.
INSTANTIATE_TEST_SUITE_P(
    cases, utf8_decoding,
    testing::Values(decode_case{"ascii", "ab", U"ab"},
                    decode_case{"every_length", "\x41\xC3\xA9\xED\x95\x9C\xF0\x9F\x98\x80",
                                U"A\u00E9\uD55C\U0001F600"},
                    decode_case{"lone_invalid_byte",
                                "a\xFF"
                                "b",
                                {U'a', r, U'b'}},
                    decode_case{"lone_continuation", "\x80\xBF", {r, r}},
                    decode_case{"truncated_then_ascii",
                                "\xE2\x82"
                                "A",
                                {r, U'A'}},
                    decode_case{"truncated_at_end", "\xF0\x9F\x98", {r}},
                    decode_case{"overlong_two_byte_lead", "\xC0\xAF", {r, r}},
                    decode_case{"overlong_three_byte", "\xE0\x80\xAF", {r, r, r}},
                    decode_case{"surrogate", "\xED\xA0\x80", {r, r, r}},
                    decode_case{"above_u10ffff", "\xF4\x90\x80\x80", {r, r, r, r}},
                    decode_case{"f5_and_up", "\xF5\x80", {r, r}},
                    decode_case{"lead_breaks_sequence", "\xE2\xC3\xA9", {r, U'\u00E9'}},
                    decode_case{"highest_scalar", "\xF4\x8F\xBF\xBF", U"\U0010FFFF"}),
    [](const auto& test_info) { return test_info.param.name; });

TEST(utf8_lossy, keeps_valid_text_and_replaces_each_broken_part) {
    EXPECT_EQ(utf8_lossy("\xED\x95\x9C\xEA\xB8\x80"), "\xED\x95\x9C\xEA\xB8\x80");
    EXPECT_EQ(utf8_lossy("a\xE2\x82"
                         "b\xFF"),
              "a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD");
    EXPECT_EQ(utf8_lossy(""), "");
}

TEST(is_valid_utf8, tells_valid_text_from_broken) {
    // The third row holds a genuine U+FFFD, so validity cannot be judged by looking for the
    // replacement character in decoded output.
    const std::pair<std::string, bool> cases[] = {
        {"", true},
        {"plain", true},
        {"\xEF\xBF\xBD is a character of its own", true},
        {"\xF0\x9F\x98", false},
        {"ok\xFF", false},
        {"\xED\xA0\x80", false},
    };
    for (const auto& [bytes, valid] : cases) {
        EXPECT_EQ(is_valid_utf8(bytes), valid) << testing::PrintToString(bytes);
    }
}

TEST(append_utf8, writes_each_length) {
    std::string out;
    // One code point for each encoded length, 1, 2, 3 and 4 bytes, appended to the same string;
    // the 10-byte result also shows that earlier content is kept.
    for (const char32_t cp : {U'A', U'\u00E9', U'\uFFFD', U'\U0001F600'}) {
        append_utf8(out, cp);
    }
    EXPECT_EQ(out, "A\xC3\xA9\xEF\xBF\xBD\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace brenwick
