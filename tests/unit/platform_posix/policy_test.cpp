// The policy file on Linux, read from a temporary folder in each of its
// forms: what is in force, what is ignored and why, and what counts as none.
#include "platform/policy.h"

#include <gtest/gtest.h>

#include <fstream>

#include "fresh_folder.h"

namespace brenwick::platform {
namespace {

namespace fs = std::filesystem;

class policy_file : public testing::Test {
protected:
    void TearDown() override { fs::remove_all(m_folder); }

    fs::path write(const std::string& text) const {
        std::ofstream(m_file, std::ios::binary) << text;
        return m_file;
    }

    const fs::path m_folder = test::fresh_temp_folder("brenwick-policy");
    const fs::path m_file = m_folder / "policies.json";
};

struct file_case {
    const char* name;
    const char* text;
    std::optional<bool> value;  // the deciding DisableUpdates, if any
    const char* ignored_why;    // the first ignored entry's reason, "" for none
    const char* ignored_name;   // that entry's name
};

class policy_file_forms : public policy_file, public testing::WithParamInterface<file_case> {};

TEST_P(policy_file_forms, reads_as_in_force_or_ignored) {
    const auto& c = GetParam();
    const auto set = read_policies({.file = write(c.text)});
    const auto* deciding = deciding_entry(set, k_disable_updates);
    ASSERT_EQ(deciding != nullptr, c.value.has_value());
    if (deciding) {
        EXPECT_EQ(*deciding->value, *c.value);
        EXPECT_EQ(deciding->place, "file");
        EXPECT_EQ(deciding->source, m_file.string());
    }
    EXPECT_EQ(policy_on(set, k_disable_updates), c.value.value_or(false));
    const policy_entry* ignored = nullptr;
    for (const auto& entry : set.entries) {
        if (!entry.value && !ignored)
            ignored = &entry;
    }
    if (*c.ignored_why == '\0') {
        EXPECT_EQ(ignored, nullptr) << ignored->ignored_why;
    } else {
        ASSERT_NE(ignored, nullptr);
        EXPECT_EQ(ignored->ignored_why, c.ignored_why);
        EXPECT_EQ(ignored->name, c.ignored_name);
        EXPECT_EQ(ignored->source, m_file.string());
    }
}

INSTANTIATE_TEST_SUITE_P(
    policy_file, policy_file_forms,
    testing::Values(
        file_case{"true_turns_updates_off", R"({"DisableUpdates": true})", true, "", ""},
        file_case{"false_keeps_them_on", R"({"DisableUpdates": false})", false, "", ""},
        file_case{"an_empty_object_is_no_policy", "{}", std::nullopt, "", ""},
        file_case{"a_number_is_ignored", R"({"DisableUpdates": 1})", std::nullopt,
                  "a JSON number, not true or false", "DisableUpdates"},
        file_case{"a_string_is_ignored", R"({"DisableUpdates": "true"})", std::nullopt,
                  "a JSON string, not true or false", "DisableUpdates"},
        file_case{"null_is_ignored", R"({"DisableUpdates": null})", std::nullopt,
                  "a JSON null, not true or false", "DisableUpdates"},
        file_case{"an_unknown_name_is_ignored_and_the_known_one_holds",
                  R"({"DisableUpdate": true, "DisableUpdates": true})", true, "unknown policy",
                  "DisableUpdate"},
        file_case{"an_array_is_not_an_object", "[true]", std::nullopt,
                  "a JSON array, not an object", ""},
        file_case{"text_that_is_not_json", "DisableUpdates=1", std::nullopt, "not JSON", ""},
        file_case{"an_empty_file_is_not_json", "", std::nullopt, "not JSON", ""},
        file_case{"a_cut_off_object_is_not_json", R"({"DisableUpdates": tr)", std::nullopt,
                  "not JSON", ""}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(policy_file, a_missing_file_or_folder_is_no_policy) {
    EXPECT_TRUE(read_policies({.file = m_file}).entries.empty());
    EXPECT_TRUE(read_policies({.file = m_folder / "absent" / "policies.json"}).entries.empty());
}

TEST_F(policy_file, a_folder_in_the_files_place_is_reported_as_unreadable) {
    fs::create_directory(m_file);
    const auto set = read_policies({.file = m_file});
    ASSERT_EQ(set.entries.size(), 1U);
    EXPECT_EQ(set.entries[0].name, "");
    EXPECT_FALSE(set.entries[0].value);
    EXPECT_TRUE(set.entries[0].ignored_why.starts_with("cannot be read: "))
        << set.entries[0].ignored_why;
    EXPECT_FALSE(policy_on(set, k_disable_updates));
}

TEST_F(policy_file, a_file_too_large_for_a_policy_file_is_not_read) {
    const auto set = read_policies({.file = write(std::string(100 * 1024, ' ') + "{}")});
    ASSERT_EQ(set.entries.size(), 1U);
    EXPECT_EQ(set.entries[0].ignored_why, "larger than 65536 bytes");
}

}  // namespace
}  // namespace brenwick::platform
