// The environment names the update key and the extra authority only in a
// build that allows test overrides: a production build keeps the values it
// was built with whatever the environment says, so nothing outside the
// program chooses which key checks an update or which authority it trusts.
#include "host/launch_settings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "test_env.h"

namespace brenwick {
namespace {

struct override_case {
    const char* what;
    bool allows_test_overrides;
    std::optional<std::string> environment;  // both variables; unset when empty
    std::string expected_key;
    std::string expected_authority;
};

TEST(test_overrides, only_a_build_that_allows_them_takes_the_environments_values) {
    const override_case cases[] = {
        {"production, environment set", false, "from-env", "built-key", "built-ca.pem"},
        {"production, built without an authority", false, "from-env", "built-key", ""},
        {"test build, environment set", true, "from-env", "from-env", "from-env"},
        {"test build, environment empty", true, "", "built-key", "built-ca.pem"},
        {"test build, environment unset", true, std::nullopt, "built-key", "built-ca.pem"},
    };
    for (const auto& c : cases) {
        app_config config;
        config.allows_test_overrides = c.allows_test_overrides;
        config.update_pubkey = "built-key";
        config.extra_ca_file = c.expected_authority.empty() ? "" : "built-ca.pem";
        const test::scoped_env key("BRENWICK_UPDATE_PUBKEY", c.environment);
        const test::scoped_env authority("BRENWICK_EXTRA_CA_FILE", c.environment);
        EXPECT_EQ(update_pubkey(config), c.expected_key) << c.what;
        EXPECT_EQ(extra_ca_file(config), c.expected_authority) << c.what;
        EXPECT_EQ(make_updater_config(config, {"brenwick"}).pubkey, c.expected_key) << c.what;
        EXPECT_EQ(make_updater_config(config, {"brenwick"}).extra_ca_file, c.expected_authority)
            << c.what;
    }
}

TEST(given_arguments, are_the_command_line_without_the_program_path) {
    using args = std::vector<std::string>;
    EXPECT_EQ(given_arguments({}), args{});
    EXPECT_EQ(given_arguments({"/usr/bin/brenwick"}), args{});
    EXPECT_EQ(given_arguments({"/usr/bin/brenwick", "quillo://login", "--x"}),
              (args{"quillo://login", "--x"}));
}

}  // namespace
}  // namespace brenwick
