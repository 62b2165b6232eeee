// The policy values in the registry, written for each case into the test's
// own Wine prefix under a key of the test's own under HKEY_LOCAL_MACHINE
// and HKEY_CURRENT_USER (both writable there), never the real policy key.
// Also the installation's facts as the running test program has them.
#include "platform/policy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "platform/installation.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_handles.h"

namespace brenwick::platform {
namespace {

// A value as the case writes it; `type` REG_NONE with no data means absent.
struct registry_value {
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    bool present = false;
};

registry_value absent() {
    return {};
}

registry_value dword(DWORD value) {
    std::vector<BYTE> data(sizeof value);
    std::memcpy(data.data(), &value, sizeof value);
    return {REG_DWORD, data, true};
}

registry_value qword(std::uint64_t value) {
    std::vector<BYTE> data(sizeof value);
    std::memcpy(data.data(), &value, sizeof value);
    return {REG_QWORD, data, true};
}

registry_value text(const wchar_t* value) {
    const auto* bytes = reinterpret_cast<const BYTE*>(value);
    return {REG_SZ, std::vector<BYTE>(bytes, bytes + (std::wcslen(value) + 1) * sizeof(wchar_t)),
            true};
}

registry_value binary(std::vector<BYTE> data) {
    return {REG_BINARY, std::move(data), true};
}

class registry_policies : public testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        m_key = "SOFTWARE\\Brenwick tests\\Policies " + std::to_string(random());
    }

    void TearDown() override {
        // The parent is the tests' own; the real policy key is never opened.
        for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER})
            ::RegDeleteTreeW(root, L"SOFTWARE\\Brenwick tests");
    }

    void write(HKEY root, const registry_value& value) const {
        if (!value.present)
            return;
        HKEY created = nullptr;
        ASSERT_EQ(::RegCreateKeyExW(root, wide_from_utf8(m_key).c_str(), 0, nullptr, 0,
                                    KEY_SET_VALUE, nullptr, &created, nullptr),
                  ERROR_SUCCESS);
        const unique_key key(created);
        ASSERT_EQ(::RegSetValueExW(key.get(), L"DisableUpdates", 0, value.type, value.data.data(),
                                   static_cast<DWORD>(value.data.size())),
                  ERROR_SUCCESS);
    }

    std::string m_key;
};

struct registry_case {
    const char* name;
    registry_value machine;
    registry_value user;
    std::optional<bool> value;    // the deciding DisableUpdates, if any
    const char* place;            // where it came from
    const char* machine_ignored;  // why the machine's value is ignored, "" when it is not
};

class registry_policy_cases : public registry_policies,
                              public testing::WithParamInterface<registry_case> {};

TEST_P(registry_policy_cases, the_machines_usable_value_decides) {
    const auto& c = GetParam();
    write(HKEY_LOCAL_MACHINE, c.machine);
    write(HKEY_CURRENT_USER, c.user);
    const auto set = read_policies({.registry_key = m_key});
    const auto* deciding = deciding_entry(set, k_disable_updates);
    ASSERT_EQ(deciding != nullptr, c.value.has_value());
    if (deciding) {
        EXPECT_EQ(*deciding->value, *c.value);
        EXPECT_EQ(deciding->place, c.place);
        EXPECT_EQ(deciding->source, std::string(c.place) + "\\" + m_key);
    }
    EXPECT_EQ(policy_on(set, k_disable_updates), c.value.value_or(false));
    // Each value written is one entry, the machine's first.
    const std::size_t written = (c.machine.present ? 1U : 0U) + (c.user.present ? 1U : 0U);
    ASSERT_EQ(set.entries.size(), written);
    if (c.machine.present) {
        EXPECT_EQ(set.entries[0].place, "HKLM");
        EXPECT_EQ(set.entries[0].ignored_why, c.machine_ignored);
        EXPECT_EQ(set.entries[0].value.has_value(), *c.machine_ignored == '\0');
    }
}

INSTANTIATE_TEST_SUITE_P(
    registry_policies, registry_policy_cases,
    testing::Values(registry_case{"none", absent(), absent(), std::nullopt, "", ""},
                    registry_case{"machine_1", dword(1), absent(), true, "HKLM", ""},
                    registry_case{"machine_0", dword(0), absent(), false, "HKLM", ""},
                    registry_case{"user_1", absent(), dword(1), true, "HKCU", ""},
                    registry_case{"user_0", absent(), dword(0), false, "HKCU", ""},
                    registry_case{"machine_0_over_user_1", dword(0), dword(1), false, "HKLM", ""},
                    registry_case{"machine_1_over_user_0", dword(1), dword(0), true, "HKLM", ""},
                    registry_case{"machine_text_1_is_ignored", text(L"1"), absent(), std::nullopt,
                                  "", "REG_SZ, not REG_DWORD"},
                    registry_case{"machine_qword_1_is_ignored", qword(1), absent(), std::nullopt,
                                  "", "REG_QWORD, not REG_DWORD"},
                    registry_case{"machine_binary_is_ignored", binary({1, 0, 0, 0}), absent(),
                                  std::nullopt, "", "REG_BINARY, not REG_DWORD"},
                    registry_case{"machine_dword_2_is_ignored", dword(2), absent(), std::nullopt,
                                  "", "REG_DWORD 2, not 0 or 1"},
                    registry_case{"an_ignored_machine_value_leaves_it_to_the_user", text(L"0"),
                                  dword(1), true, "HKCU", "REG_SZ, not REG_DWORD"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(registry_policies, a_key_without_the_value_is_no_policy) {
    HKEY created = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, wide_from_utf8(m_key).c_str(), 0, nullptr, 0,
                                KEY_SET_VALUE, nullptr, &created, nullptr),
              ERROR_SUCCESS);
    ::RegCloseKey(created);
    EXPECT_TRUE(read_policies({.registry_key = m_key}).entries.empty());
}

// The test program sits in the build folder, which is neither under
// Program Files nor the profile here: per machine by the rule, and the
// test can write its folder. Leaves no file behind.
TEST(installation_facts, the_test_programs_folder_is_writable_and_left_clean) {
    const auto facts = read_installation_facts();
    ASSERT_FALSE(facts.program_folder.empty());
    EXPECT_TRUE(facts.per_machine) << facts.program_folder;
    ASSERT_TRUE(facts.folder_writable.has_value());
    EXPECT_TRUE(*facts.folder_writable);
    ASSERT_TRUE(facts.can_elevate.has_value());
    EXPECT_FALSE(facts.elevation.empty());
    for (const auto& item : std::filesystem::directory_iterator(facts.program_folder)) {
        EXPECT_FALSE(item.path().filename().wstring().starts_with(L".brenwick-write-check-"))
            << item.path();
    }
}

}  // namespace
}  // namespace brenwick::platform
