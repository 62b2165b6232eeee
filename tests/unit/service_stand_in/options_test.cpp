/*
 * Checks how the service reads its command line and picks its state folder. Both functions get the
 * environment through a lookup function, so the tests hand them a small map and the machine's own
 * variables play no part. Rows that should succeed are compared field by field; rows that should
 * fail are matched against a part of the error message.
 */
#include "options.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace brenwick::service {
namespace {

// The lambda holds its own copy of the map, since the parameter is gone once this function
// returns. A missing name gives nullopt, while a name set to "" gives an empty string; the state
// folder test relies on that difference.
env_lookup fake_env(std::map<std::string, std::string> values) {
    return [values](std::string_view name) -> std::optional<std::string> {
        if (auto it = values.find(std::string(name)); it != values.end()) {
            return it->second;
        }
        return std::nullopt;
    };
}

// In a row with error_part the ports and the folder are fillers, because the test returns before
// it compares them.
struct option_case {
    std::vector<std::string> args;
    int main_port;
    int content_port;
    const char* state_dir;
    const char* offer_update;  // nullptr: none
    const char* error_part;    // nullptr: success
};

class options_parsing : public testing::TestWithParam<option_case> {};

TEST_P(options_parsing, reads_ports_folder_and_offer) {
    const auto& c = GetParam();
    auto parsed = parse_options(c.args, fake_env({{"HOME", "/home/t"}}));
    if (c.error_part != nullptr) {
        ASSERT_FALSE(parsed.has_value());
        EXPECT_NE(parsed.error().find(c.error_part), std::string::npos) << parsed.error();
        return;
    }
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    EXPECT_EQ(parsed->main_port, c.main_port);
    EXPECT_EQ(parsed->content_port, c.content_port);
    EXPECT_EQ(parsed->state_dir, c.state_dir);
    EXPECT_EQ(parsed->offer_update.has_value(), c.offer_update != nullptr);
    if (c.offer_update != nullptr) {
        EXPECT_EQ(*parsed->offer_update, c.offer_update);
    }
}

// Built from the HOME value that the test above passes in; change the two together.
const char* k_default_dir = "/home/t/.local/state/brenwick-service";

// 0 and 65536 lie just outside the valid ports 1 to 65535, and "80x" shows that trailing text is
// not ignored. Port 47802 is valid by itself but clashes with the default content port. 2026-02-30
// has the right form but is no calendar day. Both "--name value" and "--name=value" are accepted.
INSTANTIATE_TEST_SUITE_P(
    cases, options_parsing,
    testing::Values(option_case{{}, 47801, 47802, k_default_dir, nullptr, nullptr},
                    option_case{{"--main-port", "9001", "--content-port=9002"},
                                9001,
                                9002,
                                k_default_dir,
                                nullptr,
                                nullptr},
                    option_case{{"--state-dir", "/tmp/s", "--offer-update", "1.2.0"},
                                47801,
                                47802,
                                "/tmp/s",
                                "1.2.0",
                                nullptr},
                    option_case{{"--main-port", "0"}, 0, 0, "", nullptr, "not a port number"},
                    option_case{{"--main-port", "65536"}, 0, 0, "", nullptr, "not a port number"},
                    option_case{{"--main-port", "80x"}, 0, 0, "", nullptr, "not a port number"},
                    option_case{{"--main-port", "47802"}, 0, 0, "", nullptr, "must differ"},
                    option_case{{"--content-port"}, 0, 0, "", nullptr, "missing value"},
                    option_case{{"--offer-update", ""}, 0, 0, "", nullptr, "not a version"},
                    option_case{{"--today", "2026-02-30"}, 0, 0, "", nullptr, "YYYY-MM-DD"},
                    option_case{{"--bogus", "1"}, 0, 0, "", nullptr, "unknown option"}));

// If a flag took a value, "--prepare-only" would swallow "--help" and the help check would fail.
// The port after them shows that parsing goes on past "--help".
TEST(options_parsing_flags, prepare_only_and_help_take_no_value) {
    std::vector<std::string> args = {"--prepare-only", "--help", "--main-port", "1"};
    auto parsed = parse_options(args, fake_env({{"HOME", "/h"}}));
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    EXPECT_TRUE(parsed->prepare_only);
    EXPECT_TRUE(parsed->help);
    EXPECT_EQ(parsed->main_port, 1);
}

// An empty XDG_STATE_HOME counts as unset and falls back to HOME. With neither variable there is
// no folder to return, so the result is an error.
TEST(default_state_dir, prefers_xdg_state_home) {
    EXPECT_EQ(default_state_dir(fake_env({{"XDG_STATE_HOME", "/x"}, {"HOME", "/h"}})).value(),
              "/x/brenwick-service");
    EXPECT_EQ(default_state_dir(fake_env({{"XDG_STATE_HOME", ""}, {"HOME", "/h"}})).value(),
              "/h/.local/state/brenwick-service");
    EXPECT_FALSE(default_state_dir(fake_env({})).has_value());
}

}  // namespace
}  // namespace brenwick::service
