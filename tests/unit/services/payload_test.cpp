#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "common/base64.h"
#include "common/os_error.h"
#include "host/services/image_payload.h"
#include "test_support.h"

namespace brenwick::services {
namespace {

struct payload_case {
    std::string name;
    std::string payload;
    std::string expected;  // decoded bytes, or the failure text when `fails`
    bool fails = false;
};

void PrintTo(const payload_case& c, std::ostream* os) {
    *os << c.name;
}

class image_payload : public testing::TestWithParam<payload_case> {};

TEST_P(image_payload, decodes_or_fails_with_prefixed_decoder_text) {
    const auto& c = GetParam();
    const auto result = decode_image_payload(c.payload);
    if (c.fails) {
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), c.expected);
    } else {
        ASSERT_TRUE(result.has_value()) << result.error();
        EXPECT_EQ(std::string(result->begin(), result->end()), c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    cases, image_payload,
    testing::Values(
        payload_case{"png_prefix_alone", "data:image/png;base64,", ""},
        payload_case{"empty", "", ""},
        payload_case{"png_data_url", "data:image/png;base64,QUJD", "ABC"},
        payload_case{"jpeg_data_url", "data:image/jpeg;base64,QUJDRA==", "ABCD"},
        payload_case{"bare", "QUJDRA==", "ABCD"},
        payload_case{"png_prefix_twice", "data:image/png;base64,QUJDdata:image/png;base64,REVG",
                     "ABCDEF"},
        payload_case{"png_prefix_only_in_middle", "QUJDdata:image/png;base64,REVG", "ABCDEF"},
        payload_case{"jpeg_prefix_formed_by_png_removal",
                     "data:image/jpdata:image/png;base64,eg;base64,QUJD", "ABC"},
        payload_case{"both_prefixes", "data:image/jpeg;base64,data:image/png;base64,QUJD", "ABC"},
        payload_case{"line_break", "data:image/png;base64,QUJD\nREVGR0h",
                     "Base64 디코딩 실패: Invalid byte 10, offset 4.", true},
        payload_case{"line_break_with_lone_symbol", "QUJD\nREVG",
                     "Base64 디코딩 실패: Encoded text cannot have a 6-bit remainder.", true},
        payload_case{"webp_prefix", "data:image/webp;base64,QUJD",
                     "Base64 디코딩 실패: Invalid byte 58, offset 4.", true},
        payload_case{"missing_padding", "data:image/jpeg;base64,QUJDRA",
                     "Base64 디코딩 실패: Invalid padding", true},
        payload_case{"bad_last_symbol",
                     "QUJ=", "Base64 디코딩 실패: Invalid last symbol 74, offset 2.", true}),
    [](const auto& test_info) { return test_info.param.name; });

class image_files : public test::services_fixture {};

TEST_F(image_files, places_are_under_the_temporary_folder_of_the_moment) {
    EXPECT_EQ(print_folder(), m_tmp / "brenwick_print_images");
    EXPECT_EQ(clipboard_image_path(), m_tmp / "brenwick_clipboard_temp.png");
    const auto other = temp_folder_at(m_root / "other");
    EXPECT_EQ(print_folder(), m_root / "other" / "brenwick_print_images");
}

TEST_F(image_files, write_creates_truncates_and_reports_os_errors) {
    const auto path = m_tmp / "x.png";
    const std::vector<std::uint8_t> long_data(100, 7);
    ASSERT_TRUE(write_image_file(path, long_data).has_value());
    const std::vector<std::uint8_t> short_data{1, 2, 3};
    ASSERT_TRUE(write_image_file(path, short_data).has_value());
    EXPECT_EQ(std::filesystem::file_size(path), 3U);

    const auto missing = write_image_file(m_tmp / "no-folder" / "x.png", short_data);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), os_error_text(test::os_errors().missing_folder));
}

}  // namespace
}  // namespace brenwick::services
