// The environment names the update key, the extra authority and the policy
// file only in a build that allows test overrides: a production build keeps
// the values it was built with whatever the environment says, so nothing
// outside the program chooses which key checks an update, which authority
// it trusts or which policies hold.
#include "host/launch_settings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "fresh_folder.h"
#include "host/run_record.h"
#include "platform/known_folders.h"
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
        // The policy file likewise: a production build reads only the system's.
        const test::scoped_env policy_file("BRENWICK_POLICY_FILE", c.environment);
        const std::filesystem::path expected_file =
            c.expected_key == "from-env" ? "from-env" : "/etc/brenwick/policies.json";
        EXPECT_EQ(policy_places(config).file, expected_file) << c.what;
        EXPECT_EQ(make_diagnosis_settings(config).policy_places.file, expected_file) << c.what;
    }
}

// An update ends the process past every destructor; its hook ends the run
// first, so the next start reports no unfinished run.
TEST(updater_config, ends_the_run_record_before_an_update_ends_the_program) {
#ifdef _WIN32
    GTEST_SKIP() << "the logs folder is the user's own Local AppData here";
#else
    const auto root = test::fresh_temp_folder("brenwick-launch");
    const test::scoped_env state("XDG_STATE_HOME", root.string());
    app_config config;
    config.identifier = "net.velmora.brenwick";
    const auto folder = logs_folder(config);
    ASSERT_EQ(folder, platform::program_logs_folder(config.identifier, "brenwick"));
    std::filesystem::create_directories(folder);
    EXPECT_FALSE(begin_run_record(folder, "1.0.0").has_value());

    const auto hooks = make_updater_config(config, {"brenwick"}).hooks;
    ASSERT_TRUE(hooks.before_exit);
    hooks.before_exit();
    EXPECT_FALSE(begin_run_record(folder, "1.0.0").has_value()) << "reported as unfinished";
    end_run_record(folder);
    std::filesystem::remove_all(root);
#endif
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
