// When the update check offers an update: the per-machine rule over the
// platform's answers, the policy before it, and the diagnosis's lines that
// tell an administrator which of them holds.
#include "host/update_refusal.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "host/diagnosis_installation.h"

namespace brenwick {
namespace {

using platform::installation_facts;
using platform::policy_entry;
using platform::policy_set;

struct rule_case {
    const char* name;
    bool per_machine;
    std::optional<bool> writable;
    std::optional<bool> can_elevate;
    bool offered;
};

class per_machine_rule : public testing::TestWithParam<rule_case> {};

TEST_P(per_machine_rule, offers_an_update_only_to_who_can_install_it) {
    const auto& c = GetParam();
    installation_facts facts;
    facts.per_machine = c.per_machine;
    facts.folder_writable = c.writable;
    facts.can_elevate = c.can_elevate;
    EXPECT_EQ(update_offered_for(facts), c.offered);
    const auto refusal = update_refusal({}, facts);
    if (c.offered)
        EXPECT_EQ(refusal, std::nullopt);
    else
        EXPECT_EQ(refusal, std::string("관리자가 설치한 브렌윅은 관리자가 업데이트합니다"));
}

INSTANTIATE_TEST_SUITE_P(
    update_refusal, per_machine_rule,
    testing::Values(rule_case{"per_user", false, true, false, true},
                    rule_case{"per_user_even_unwritable", false, false, false, true},
                    rule_case{"per_machine_writable", true, true, false, true},
                    rule_case{"per_machine_standard_user", true, false, false, false},
                    rule_case{"per_machine_administrator_limited_token", true, false, true, true},
                    rule_case{"per_machine_writable_administrator", true, true, true, true},
                    // Linux asks neither: the package installer asks for the password.
                    rule_case{"per_machine_nothing_asked", true, std::nullopt, std::nullopt, true}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

policy_entry entry(const char* place, std::optional<bool> value, const char* why = "") {
    return {"DisableUpdates", place, std::string(place) + "\\SOFTWARE\\Policies\\Velmora\\Brenwick",
            value, why};
}

struct policy_case {
    const char* name;
    std::vector<policy_entry> entries;      // in precedence order, as read
    std::optional<std::string> refused_by;  // the deciding source, when updates are off
};

class update_policy : public testing::TestWithParam<policy_case> {};

TEST_P(update_policy, turns_updates_off_by_the_deciding_value) {
    const auto& c = GetParam();
    const auto refusal = update_refusal({c.entries}, installation_facts{});
    if (!c.refused_by) {
        EXPECT_EQ(refusal, std::nullopt);
        return;
    }
    EXPECT_EQ(refusal, "업데이트가 정책으로 꺼져 있습니다 (DisableUpdates): " + *c.refused_by);
}

const std::string k_machine = "HKLM\\SOFTWARE\\Policies\\Velmora\\Brenwick";
const std::string k_user = "HKCU\\SOFTWARE\\Policies\\Velmora\\Brenwick";

INSTANTIATE_TEST_SUITE_P(
    update_refusal, update_policy,
    testing::Values(
        policy_case{"none", {}, std::nullopt},
        policy_case{"machine_1", {entry("HKLM", true)}, k_machine},
        policy_case{"machine_0", {entry("HKLM", false)}, std::nullopt},
        policy_case{"user_1", {entry("HKCU", true)}, k_user},
        policy_case{"machine_0_wins_over_user_1",
                    {entry("HKLM", false), entry("HKCU", true)},
                    std::nullopt},
        policy_case{
            "machine_1_wins_over_user_0", {entry("HKLM", true), entry("HKCU", false)}, k_machine},
        policy_case{"wrong_machine_type_leaves_it_to_the_user",
                    {entry("HKLM", std::nullopt, "REG_SZ, not REG_DWORD"), entry("HKCU", true)},
                    k_user},
        policy_case{"wrong_type_alone_is_no_policy",
                    {entry("HKLM", std::nullopt, "REG_QWORD, not REG_DWORD")},
                    std::nullopt}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(update_refusal, the_policy_refuses_before_the_per_machine_rule_is_asked) {
    installation_facts facts;
    facts.per_machine = true;
    facts.folder_writable = false;
    facts.can_elevate = false;
    const auto refusal = update_refusal({{entry("HKLM", true)}}, facts);
    ASSERT_TRUE(refusal);
    EXPECT_TRUE(refusal->starts_with("업데이트가 정책으로 꺼져 있습니다")) << *refusal;
}

TEST(update_refusal, ignored_entries_are_logged_with_why_and_where) {
    const policy_set set{{entry("HKLM", std::nullopt, "REG_SZ, not REG_DWORD"),
                          entry("HKCU", true),
                          {"", "file", "/etc/brenwick/policies.json", std::nullopt, "not JSON"}}};
    EXPECT_EQ(ignored_policy_lines(set),
              (std::vector<std::string>{
                  "정책 무시됨: DisableUpdates ignored: REG_SZ, not REG_DWORD (" + k_machine + ")",
                  "정책 무시됨: (all) ignored: not JSON (/etc/brenwick/policies.json)"}));
}

std::string line_of(const report_lines& lines, const std::string& key) {
    const auto found = std::find_if(lines.begin(), lines.end(),
                                    [&](const auto& line) { return line.first == key; });
    return found == lines.end() ? "(no line)" : found->second;
}

TEST(diagnosis_installation, a_per_machine_install_for_a_standard_user_under_policies) {
    installation_facts facts;
    facts.program_folder = "C:/Program Files/Brenwick";
    facts.per_machine = true;
    facts.folder_writable = false;
    facts.can_elevate = false;
    facts.elevation = "default";
    const policy_set set{{entry("HKLM", false),
                          entry("HKCU", true),
                          {"", "file", "/etc/brenwick/policies.json", std::nullopt, "not JSON"}}};
    const auto lines = installation_lines(facts, set, "msi");
    EXPECT_EQ(line_of(lines, "install.scope"), "per machine");
    EXPECT_EQ(line_of(lines, "install.installer"), "msi");
    EXPECT_EQ(line_of(lines, "install.folder"), "C:/Program Files/Brenwick");
    EXPECT_EQ(line_of(lines, "install.folder_writable"), "no");
    EXPECT_EQ(line_of(lines, "install.can_elevate"), "no (token: default)");
    EXPECT_EQ(line_of(lines, "install.updates"),
              "not offered: 관리자가 설치한 브렌윅은 관리자가 업데이트합니다");
    EXPECT_EQ(line_of(lines, "policy.HKLM.DisableUpdates"), "0, in force (" + k_machine + ")");
    EXPECT_EQ(line_of(lines, "policy.HKCU.DisableUpdates"),
              "1, not in force: HKLM decides (" + k_user + ")");
    EXPECT_EQ(line_of(lines, "policy.file"), "ignored: not JSON (/etc/brenwick/policies.json)");
    EXPECT_EQ(line_of(lines, "policy"), "(no line)");
}

TEST(diagnosis_installation, a_per_user_install_without_policies) {
    installation_facts facts;
    facts.program_folder = "/home/teacher/brenwick";
    const auto lines = installation_lines(facts, {}, "");
    EXPECT_EQ(line_of(lines, "install.scope"), "per user");
    EXPECT_EQ(line_of(lines, "install.installer"), "unknown");
    // Not asked on Linux, so not reported.
    EXPECT_EQ(line_of(lines, "install.folder_writable"), "(no line)");
    EXPECT_EQ(line_of(lines, "install.can_elevate"), "(no line)");
    EXPECT_EQ(line_of(lines, "install.updates"), "offered");
    EXPECT_EQ(line_of(lines, "policy"), "none");
}

TEST(diagnosis_installation, a_policy_that_turns_updates_off_is_named_in_force) {
    const auto lines = installation_lines(
        {}, {{{"DisableUpdates", "file", "/etc/brenwick/policies.json", true, ""}}}, "deb");
    EXPECT_EQ(line_of(lines, "policy.file.DisableUpdates"),
              "1, in force (/etc/brenwick/policies.json)");
    EXPECT_EQ(line_of(lines, "install.updates"),
              "not offered: 업데이트가 정책으로 꺼져 있습니다 (DisableUpdates): "
              "/etc/brenwick/policies.json");
}

}  // namespace
}  // namespace brenwick
