// Where a verified installer waits on Windows until it starts: a folder only
// the user may enter, whatever the parent's access list (TEMP may be a
// shared folder), and a file that nobody can swap while it is held.
#include <gtest/gtest.h>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h.
#include <aclapi.h>
#include <sddl.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/win32/owner_only_descriptor.h"
#include "platform/win32/wide_text.h"

namespace brenwick::platform {
namespace {

namespace fs = std::filesystem;

// Wine keeps no access list of a folder's own: it reads back a default one.
bool under_wine() {
    return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// The user's SID, text form; a SID nobody has should the call fail (which
// the cases then show).
std::wstring user_sid() {
    const auto sid = current_user_sid();
    return sid ? *sid : L"S-1-0-0";
}

class install_folder : public testing::Test {
protected:
    void SetUp() override {
        m_root = fs::temp_directory_path() / L"브렌윅 설치 폴더 시험";
        std::error_code ec;
        fs::remove_all(m_root, ec);
        fs::create_directories(m_root);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }
    fs::path m_root;
};

TEST_F(install_folder, is_the_users_alone_and_never_an_existing_one) {
    const fs::path folder = m_root / L"브렌윅-1.0.2-updater-a";
    const auto created = create_owner_only_folder(folder);
    ASSERT_TRUE(created) << created.error();
    EXPECT_TRUE(*created);
    // A second time, or over a folder someone prepared: not used.
    const auto again = create_owner_only_folder(folder);
    ASSERT_TRUE(again) << again.error();
    EXPECT_FALSE(*again);
    EXPECT_FALSE(create_owner_only_folder(m_root / L"missing" / L"inner"));
    if (under_wine())
        GTEST_SKIP() << "Wine does not keep a folder's own access list";

    // Its access list, as the system reads it back: protected from the
    // parent's, one entry that grants the user everything, inherited by
    // files and folders made inside.
    PACL acl = nullptr;
    PSECURITY_DESCRIPTOR raw = nullptr;
    ASSERT_EQ(::GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                      nullptr, nullptr, &acl, nullptr, &raw),
              ERROR_SUCCESS);
    const local_memory<void> descriptor(raw);
    local_memory<wchar_t> text;
    ASSERT_TRUE(::ConvertSecurityDescriptorToStringSecurityDescriptorW(
        raw, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, text.out(), nullptr));
    EXPECT_EQ(std::wstring(text.get()), L"D:P(A;OICI;FA;;;" + user_sid() + L")");
}

// The descriptor an owner-only folder is made with, as the system reads it
// back: what Wine, which keeps no folder's own list, cannot show on the
// folder itself. `read_back` is the SID as SDDL writes it (an alias for a
// well-known one).
struct descriptor_case {
    const char* name;
    std::wstring sid;
    std::wstring read_back;
    friend void PrintTo(const descriptor_case& c, std::ostream* out) { *out << c.name; }
};

class owner_only_descriptor_of : public testing::TestWithParam<descriptor_case> {};

TEST_P(owner_only_descriptor_of, is_protected_with_one_inherited_full_access_entry) {
    const descriptor_case& c = GetParam();
    const auto descriptor = owner_only_descriptor(c.sid);
    ASSERT_TRUE(descriptor) << descriptor.error();

    local_memory<wchar_t> text;
    ASSERT_TRUE(::ConvertSecurityDescriptorToStringSecurityDescriptorW(
        descriptor->get(), SDDL_REVISION_1, DACL_SECURITY_INFORMATION, text.out(), nullptr));
    EXPECT_EQ(std::wstring(text.get()), L"D:P(A;OICI;FA;;;" + c.read_back + L")");

    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(::GetSecurityDescriptorControl(descriptor->get(), &control, &revision));
    EXPECT_EQ(control & (SE_DACL_PRESENT | SE_DACL_PROTECTED), SE_DACL_PRESENT | SE_DACL_PROTECTED);
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL acl = nullptr;
    ASSERT_TRUE(::GetSecurityDescriptorDacl(descriptor->get(), &present, &acl, &defaulted));
    ASSERT_TRUE(present && acl);
    ACL_SIZE_INFORMATION size{};
    ASSERT_TRUE(::GetAclInformation(acl, &size, sizeof size, AclSizeInformation));
    ASSERT_EQ(size.AceCount, 1U);
    void* raw_ace = nullptr;
    ASSERT_TRUE(::GetAce(acl, 0, &raw_ace));
    const auto* ace = static_cast<const ACCESS_ALLOWED_ACE*>(raw_ace);
    EXPECT_EQ(ace->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    EXPECT_EQ(ace->Header.AceFlags, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE);
    EXPECT_EQ(ace->Mask, static_cast<ACCESS_MASK>(FILE_ALL_ACCESS));
    local_memory<void> wanted;
    ASSERT_TRUE(::ConvertStringSidToSidW(c.sid.c_str(), wanted.out()));
    EXPECT_TRUE(::EqualSid(const_cast<DWORD*>(&ace->SidStart), wanted.get()));
}

INSTANTIATE_TEST_SUITE_P(
    sids, owner_only_descriptor_of,
    testing::Values(descriptor_case{"the_current_user", user_sid(), user_sid()},
                    descriptor_case{"a_domain_user",
                                    L"S-1-5-21-1004336348-1177238915-682003330-1001",
                                    L"S-1-5-21-1004336348-1177238915-682003330-1001"},
                    descriptor_case{"local_system", L"S-1-5-18", L"SY"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(owner_only_descriptor, refuses_a_sid_that_is_none) {
    // The last would add an entry for everyone were the text not checked.
    for (const wchar_t* sid : {L"", L"not a sid", L"S-1-5-18)(A;;FA;;;WD"}) {
        EXPECT_FALSE(owner_only_descriptor(sid)) << platform::utf8_from_wide(sid);
    }
}

TEST_F(install_folder, a_held_installer_can_be_read_but_not_changed_or_replaced) {
    const fs::path file = m_root / L"브렌윅-1.0.2-installer.exe";
    const std::string bytes = "MZ installer";
    ASSERT_TRUE(
        write_file(file, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}));
    {
        auto hold = hold_against_writes(file);
        ASSERT_TRUE(hold) << hold.error();
        const HANDLE writer = ::CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
        EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        if (writer != INVALID_HANDLE_VALUE)
            ::CloseHandle(writer);
        EXPECT_FALSE(::DeleteFileW(file.c_str()));
        EXPECT_FALSE(::MoveFileW(file.c_str(), (m_root / L"moved.exe").c_str()));
        const HANDLE reader = ::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(reader, INVALID_HANDLE_VALUE);
        if (reader != INVALID_HANDLE_VALUE)
            ::CloseHandle(reader);
    }
    // Released, the file is the user's to delete again.
    EXPECT_TRUE(::DeleteFileW(file.c_str()));
    // A file that someone has open for writing cannot be held.
    ASSERT_TRUE(
        write_file(file, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}));
    const HANDLE writer =
        ::CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(hold_against_writes(file));
    ::CloseHandle(writer);
}

}  // namespace
}  // namespace brenwick::platform
