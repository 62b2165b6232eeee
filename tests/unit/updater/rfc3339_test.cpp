#include "updater/rfc3339.h"

#include <gtest/gtest.h>

namespace brenwick::updater {
namespace {

struct good_case {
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
    testing::Values(good_case{"2025-03-01T09:30:00Z", "2025-03-01T09:30:00Z"},
                    good_case{"2025-03-01t09:30:00z", "2025-03-01T09:30:00Z"},
                    good_case{"2025-03-01T09:30:00+09:00", "2025-03-01T09:30:00+09:00"},
                    good_case{"2025-03-01T09:30:00-00:00", "2025-03-01T09:30:00Z"},
                    good_case{"2025-03-01T09:30:00.500+00:00", "2025-03-01T09:30:00.5Z"},
                    good_case{"2025-03-01T09:30:00.000Z", "2025-03-01T09:30:00Z"},
                    good_case{"2025-03-01T09:30:00.1234567891Z", "2025-03-01T09:30:00.123456789Z"},
                    good_case{"2024-02-29T00:00:00Z", "2024-02-29T00:00:00Z"},
                    good_case{"2016-12-31T23:59:60Z", "2016-12-31T23:59:60Z"},
                    good_case{"2017-01-01T08:59:60+09:00", "2017-01-01T08:59:60+09:00"}));

struct bad_case {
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
    testing::Values(bad_case{"", "the 'year' component could not be parsed"},
                    bad_case{"2025-13-01T00:00:00Z", "the 'month' component is out of range"},
                    bad_case{"2023-02-29T00:00:00Z", "the 'day' component is out of range"},
                    bad_case{"2025-03-01 09:30:00Z", "a character literal was not valid"},
                    bad_case{"2025-03-01T24:00:00Z", "the 'hour' component is out of range"},
                    bad_case{"2025-03-01T09:30:00", "a character literal was not valid"},
                    bad_case{"2025-03-01T09:30:00.Z",
                             "the 'subsecond' component could not be parsed"},
                    bad_case{"2025-03-01T09:30:00+0900", "a character literal was not valid"},
                    bad_case{"2025-03-01T09:30:00Zjunk", "unexpected trailing characters"},
                    bad_case{"2025-03-01T12:00:60Z", "the 'second' component is out of range"},
                    bad_case{"2025-3-01T09:30:00Z", "the 'month' component could not be parsed"}));

}  // namespace
}  // namespace brenwick::updater
