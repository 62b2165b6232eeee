#include "updater/semver.h"

#include <gtest/gtest.h>

namespace brenwick::updater {
namespace {

struct order_case {
    const char* name;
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
    testing::Values(order_case{"patch", "1.0.1", "1.0.2"},
                    order_case{"pre_release_of_next", "1.0.1", "1.0.2-beta"},
                    order_case{"pre_release_first", "1.0.1-beta", "1.0.1"},
                    order_case{"minor_by_value", "1.9.0", "1.10.0"},
                    order_case{"major", "1.0.0", "2.0.0"},
                    order_case{"longer_pre_release", "1.0.0-alpha", "1.0.0-alpha.1"},
                    order_case{"numeric_before_text", "1.0.0-alpha.1", "1.0.0-alpha.beta"},
                    order_case{"text_identifiers", "1.0.0-alpha.beta", "1.0.0-beta"},
                    order_case{"beta_numbered", "1.0.0-beta", "1.0.0-beta.2"},
                    order_case{"numeric_by_value", "1.0.0-beta.2", "1.0.0-beta.11"},
                    order_case{"rc_after_beta", "1.0.0-beta.11", "1.0.0-rc.1"},
                    order_case{"release_after_rc", "1.0.0-rc.1", "1.0.0"},
                    order_case{"build_after_none", "1.0.1", "1.0.1+build"},
                    order_case{"build_numbers_by_value", "1.0.1+2", "1.0.1+10"},
                    order_case{"build_number_before_text", "1.0.1+10", "1.0.1+a"},
                    order_case{"pre_release_with_build", "1.0.1-rc+z", "1.0.1"}),
    [](const testing::TestParamInfo<order_case>& test_info) { return test_info.param.name; });

TEST(semver, equal_versions_compare_equal) {
    EXPECT_TRUE(compare_semver(*parse_semver("1.0.1"), *parse_semver("1.0.1")) == 0);
    EXPECT_TRUE(compare_semver(*parse_semver("1.0.1-a.1+b"), *parse_semver("1.0.1-a.1+b")) == 0);
}

TEST(semver, round_trips_canonical_text) {
    EXPECT_EQ(to_string(*parse_semver("10.20.30-rc.1.x-y+build.007")),
              "10.20.30-rc.1.x-y+build.007");
}

struct bad_case {
    const char* name;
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
        bad_case{"empty", "", "the version text is empty"},
        bad_case{"v_prefix", "v1.0.0", "the version's major number cannot hold 'v'"},
        bad_case{"no_patch", "1.0", "the version ends before its patch number"},
        bad_case{"comma_after_major", "1,0.0", "',' cannot follow the version's major number"},
        bad_case{"letter_in_minor", "1.x.0", "the version's minor number cannot hold 'x'"},
        bad_case{"leading_zero_major", "01.0.0", "the version's major number has a leading zero"},
        bad_case{"leading_zero_pre_release", "1.0.0-01",
                 "the version's pre-release part has a leading zero"},
        bad_case{"empty_pre_release", "1.0.0-",
                 "the version's pre-release part has an empty identifier"},
        bad_case{"empty_build", "1.0.0+", "the version's build part has an empty identifier"},
        bad_case{"trailing_space", "1.0.0 ", "' ' cannot follow the version's patch number"},
        bad_case{"underscore_in_pre_release", "1.0.0-a_b",
                 "the version's pre-release part cannot hold '_'"},
        bad_case{"major_too_large", "99999999999999999999.0.0",
                 "the version's major number is too large"}),
    [](const testing::TestParamInfo<bad_case>& test_info) { return test_info.param.name; });

}  // namespace
}  // namespace brenwick::updater
