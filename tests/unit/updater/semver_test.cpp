#include "updater/semver.h"

#include <gtest/gtest.h>

namespace brenwick::updater {
namespace {

struct order_case {
    const char* lower;
    const char* higher;
};

class semver_order : public testing::TestWithParam<order_case> {};

TEST_P(semver_order, lower_precedes_higher) {
    const auto lower = parse_semver(GetParam().lower);
    const auto higher = parse_semver(GetParam().higher);
    ASSERT_TRUE(lower) << lower.error();
    ASSERT_TRUE(higher) << higher.error();
    EXPECT_TRUE(compare_semver(*lower, *higher) < 0);
    EXPECT_TRUE(compare_semver(*higher, *lower) > 0);
}

// The SemVer 2.0 precedence chain, plus build metadata as the last tie-breaker.
INSTANTIATE_TEST_SUITE_P(
    precedence, semver_order,
    testing::Values(order_case{"1.0.1", "1.0.2"}, order_case{"1.0.1", "1.0.2-beta"},
                    order_case{"1.0.1-beta", "1.0.1"}, order_case{"1.9.0", "1.10.0"},
                    order_case{"1.0.0", "2.0.0"}, order_case{"1.0.0-alpha", "1.0.0-alpha.1"},
                    order_case{"1.0.0-alpha.1", "1.0.0-alpha.beta"},
                    order_case{"1.0.0-alpha.beta", "1.0.0-beta"},
                    order_case{"1.0.0-beta", "1.0.0-beta.2"},
                    order_case{"1.0.0-beta.2", "1.0.0-beta.11"},
                    order_case{"1.0.0-beta.11", "1.0.0-rc.1"}, order_case{"1.0.0-rc.1", "1.0.0"},
                    order_case{"1.0.1", "1.0.1+build"}, order_case{"1.0.1+2", "1.0.1+10"},
                    order_case{"1.0.1+10", "1.0.1+a"}, order_case{"1.0.1-rc+z", "1.0.1"}));

TEST(semver, equal_versions_compare_equal) {
    EXPECT_TRUE(compare_semver(*parse_semver("1.0.1"), *parse_semver("1.0.1")) == 0);
    EXPECT_TRUE(compare_semver(*parse_semver("1.0.1-a.1+b"), *parse_semver("1.0.1-a.1+b")) == 0);
}

TEST(semver, round_trips_canonical_text) {
    EXPECT_EQ(to_string(*parse_semver("10.20.30-rc.1.x-y+build.007")),
              "10.20.30-rc.1.x-y+build.007");
}

struct bad_case {
    const char* text;
    const char* error;
};

class semver_rejects : public testing::TestWithParam<bad_case> {};

TEST_P(semver_rejects, with_text) {
    const auto parsed = parse_semver(GetParam().text);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    malformed, semver_rejects,
    testing::Values(
        bad_case{"", "empty string, expected a semver version"},
        bad_case{"v1.0.0", "unexpected character 'v' while parsing major version number"},
        bad_case{"1.0", "unexpected end of input while parsing patch version number"},
        bad_case{"01.0.0", "invalid leading zero in major version number"},
        bad_case{"1.0.0-01", "invalid leading zero in pre-release identifier"},
        bad_case{"1.0.0-", "empty identifier segment in pre-release identifier"},
        bad_case{"1.0.0+", "empty identifier segment in build metadata"},
        bad_case{"1.0.0 ", "unexpected character ' ' after patch version number"},
        bad_case{"1.0.0-a_b", "unexpected character '_' while parsing pre-release identifier"},
        bad_case{"99999999999999999999.0.0", "value of major version number exceeds u64::MAX"}));

}  // namespace
}  // namespace brenwick::updater
