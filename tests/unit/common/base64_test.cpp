/*
 * Checks decode_base64 with a table of named inputs and encode_base64 with a round trip. Each
 * table row runs as its own parameterised test and is compared either with the decoded bytes or
 * with the exact error text, so the wording, byte value and offset of every listed message are
 * pinned. The round trip feeds the encoder's output back to the decoder.
 */
#include "common/base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brenwick {
namespace {

struct decode_case {
    std::string name;
    std::string input;
    std::string expected;  // decoded bytes, or the error text when `fails`
    bool fails = false;
};

std::string as_text(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be shown as
// a dump of the struct's raw bytes.
void PrintTo(const decode_case& c, std::ostream* os) {
    *os << c.name;
}

class base64_decode : public testing::TestWithParam<decode_case> {};

TEST_P(base64_decode, gives_bytes_or_exact_error) {
    const auto& c = GetParam();
    const auto result = decode_base64(c.input);
    if (c.fails) {
        // The streamed text is evaluated only when the assertion fails, that is when a value
        // exists, so the dereference is valid there.
        ASSERT_FALSE(result.has_value()) << as_text(*result);
        EXPECT_EQ(result.error(), c.expected);
    } else {
        ASSERT_TRUE(result.has_value()) << result.error();
        EXPECT_EQ(as_text(*result), c.expected);
    }
}

// The last symbol before padding must leave no stray bits: "QQ==" is 010000 010000, giving
// 01000001 ("A") and four zero bits, while "QR==" ends in 0001 and is refused at R, byte 82. At a
// length of 4n + 1 the remainder error wins, unless the final byte is neither a symbol nor a pad.
const decode_case k_decode_cases[] = {
    {"empty", "", ""},
    {"one_byte", "QQ==", "A"},
    {"two_bytes", "QUI=", "AB"},
    {"three_bytes", "QUJD", "ABC"},
    {"eight_bytes_tail_only", "QUJDREVG", "ABCDEF"},
    {"long_text", "SGVsbG8sIHdvcmxkISBIZWxsbywgd29ybGQh", "Hello, world! Hello, world!"},
    {"long_with_padding", "SGVsbG8sIHdvcmxkISBIZWxsbw==", "Hello, world! Hello"},
    {"all_symbols", "+/+/", "\xfb\xff\xbf"},
    {"line_break_in_body", "QUJD\nREVGR0h", "Invalid byte 10, offset 4.", true},
    {"line_break_last_lone", "QUJDREVG\n", "Invalid byte 10, offset 8.", true},
    {"line_break_inside_lone_length", "QUJD\nREVG", "Encoded text cannot have a 6-bit remainder.",
     true},
    {"lone_symbol", "QUJDR", "Encoded text cannot have a 6-bit remainder.", true},
    {"lone_pad_symbol", "QUJD=", "Encoded text cannot have a 6-bit remainder.", true},
    {"webp_prefix_colon", "data:image/webp;base64,QUJD", "Invalid byte 58, offset 4.", true},
    {"missing_padding_two", "QQ", "Invalid padding", true},
    {"missing_padding_three", "QUI", "Invalid padding", true},
    {"missing_one_of_two_pads", "QQ=", "Invalid padding", true},
    {"long_missing_padding", "QUJDREVGQQ", "Invalid padding", true},
    {"bad_last_symbol_one_byte", "QR==", "Invalid last symbol 82, offset 1.", true},
    {"bad_last_symbol_two_bytes", "QUJ=", "Invalid last symbol 74, offset 2.", true},
    {"bad_last_symbol_after_body", "QUJDREVGQUJDQR==", "Invalid last symbol 82, offset 13.", true},
    {"pad_first_in_quad", "=QUJ", "Invalid byte 61, offset 0.", true},
    {"pad_second_in_quad", "Q===", "Invalid byte 61, offset 1.", true},
    {"pad_then_symbol", "QQ=A", "Invalid byte 61, offset 2.", true},
    {"pad_then_other_byte", "QQ=!", "Invalid byte 61, offset 2.", true},
    {"pad_in_middle", "QQ==QUJD", "Invalid byte 61, offset 2.", true},
    {"pad_in_body", "QQ==QUJDQUJDQUJD", "Invalid byte 61, offset 2.", true},
    {"too_much_padding", "QUJDRA====", "Invalid byte 61, offset 6.", true},
    {"url_safe_minus", "QUJD-A==", "Invalid byte 45, offset 4.", true},
    {"url_safe_underscore", "QUJDREVGQUJDRE_G", "Invalid byte 95, offset 14.", true},
    {"space", "QUJ DQ==", "Invalid byte 32, offset 3.", true},
    {"high_byte", "QUJDREVG\xc3\xa9QQ", "Invalid byte 195, offset 8.", true},
    {"first_bad_byte_wins_over_padding", "QU!DQQ", "Invalid byte 33, offset 2.", true},
};

// The row name becomes part of the test name, so it must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(cases, base64_decode, testing::ValuesIn(k_decode_cases),
                         [](const auto& test_info) { return test_info.param.name; });

TEST(base64_round_trip, every_length_and_byte_value_survives) {
    std::vector<std::uint8_t> data;
    for (std::size_t length = 0; length < 70; ++length) {
        const std::string encoded = encode_base64(data.data(), data.size());
        const auto decoded = decode_base64(encoded);
        ASSERT_TRUE(decoded.has_value()) << encoded << ": " << decoded.error();
        EXPECT_EQ(*decoded, data);
        // Appending after the check makes the size equal `length` at the top of each pass, so all
        // three padding forms occur. The cast wraps modulo 256: 255, then 292 - 256 = 36, then 73.
        data.push_back(static_cast<std::uint8_t>(length * 37 + 255));
    }
}

}  // namespace
}  // namespace brenwick
