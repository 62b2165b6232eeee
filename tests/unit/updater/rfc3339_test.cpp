#include "updater/rfc3339.h"

#include <gtest/gtest.h>

namespace brenwick::updater {
namespace {

struct good_case {
    const char* name;
    const char* text;
    const char* formatted;
};

class rfc3339_accepts : public testing::TestWithParam<good_case> {};

TEST_P(rfc3339_accepts, and_writes_back) {
    const auto parsed = parse_rfc3339(GetParam().text);
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(format_rfc3339(*parsed), GetParam().formatted);
}

INSTANTIATE_TEST_SUITE_P(
    valid, rfc3339_accepts,
    testing::Values(
        good_case{"utc", "2025-03-01T09:30:00Z", "2025-03-01T09:30:00Z"},
        good_case{"lower_case_letters", "2025-03-01t09:30:00z", "2025-03-01T09:30:00Z"},
        good_case{"positive_offset", "2025-03-01T09:30:00+09:00", "2025-03-01T09:30:00+09:00"},
        good_case{"negative_zero_offset", "2025-03-01T09:30:00-00:00", "2025-03-01T09:30:00Z"},
        good_case{"fraction_trimmed", "2025-03-01T09:30:00.500+00:00", "2025-03-01T09:30:00.5Z"},
        good_case{"zero_fraction_dropped", "2025-03-01T09:30:00.000Z", "2025-03-01T09:30:00Z"},
        good_case{"fraction_cut_to_nanoseconds", "2025-03-01T09:30:00.1234567891Z",
                  "2025-03-01T09:30:00.123456789Z"},
        good_case{"leap_day", "2024-02-29T00:00:00Z", "2024-02-29T00:00:00Z"},
        good_case{"leap_second_utc", "2016-12-31T23:59:60Z", "2016-12-31T23:59:60Z"},
        good_case{"leap_second_with_offset", "2017-01-01T08:59:60+09:00",
                  "2017-01-01T08:59:60+09:00"}),
    [](const testing::TestParamInfo<good_case>& test_info) { return test_info.param.name; });

struct bad_case {
    const char* name;
    const char* text;
    const char* error;
};

class rfc3339_rejects : public testing::TestWithParam<bad_case> {};

TEST_P(rfc3339_rejects, with_component_text) {
    const auto parsed = parse_rfc3339(GetParam().text);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    invalid, rfc3339_rejects,
    testing::Values(
        bad_case{"empty", "", "the date-time's year must be 4 digits"},
        bad_case{"month_13", "2025-13-01T00:00:00Z", "the date-time's month is out of range"},
        bad_case{"no_leap_day", "2023-02-29T00:00:00Z", "the date-time's day is out of range"},
        bad_case{"space_separator", "2025-03-01 09:30:00Z",
                 "the date-time needs one of \"Tt\" at character 11"},
        bad_case{"hour_24", "2025-03-01T24:00:00Z", "the date-time's hour is out of range"},
        bad_case{"no_offset", "2025-03-01T09:30:00",
                 "the date-time needs one of \"Zz+-\" at character 20"},
        bad_case{"empty_fraction", "2025-03-01T09:30:00.Z",
                 "the date-time's fraction of a second has no digits"},
        bad_case{"offset_without_colon", "2025-03-01T09:30:00+0900",
                 "the date-time needs one of \":\" at character 23"},
        bad_case{"trailing_text", "2025-03-01T09:30:00Zjunk",
                 "the date-time has extra text after its offset"},
        bad_case{"leap_second_off_the_minute", "2025-03-01T12:00:60Z",
                 "the date-time's second is out of range"},
        bad_case{"one_digit_month", "2025-3-01T09:30:00Z",
                 "the date-time's month must be 2 digits"},
        bad_case{"offset_hour_24", "2025-03-01T09:30:00+24:00",
                 "the date-time's offset hour is out of range"}),
    [](const testing::TestParamInfo<bad_case>& test_info) { return test_info.param.name; });

}  // namespace
}  // namespace brenwick::updater
