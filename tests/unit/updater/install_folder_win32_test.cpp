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

namespace brenwick::platform {
namespace {

namespace fs = std::filesystem;

struct local_free {
    void operator()(void* memory) const { ::LocalFree(memory); }
};

// Wine keeps no access list of a folder's own: it reads back a default one.
bool under_wine() {
    return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

std::wstring current_user_sid() {
    HANDLE token = nullptr;
    EXPECT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token));
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<std::uint8_t> buffer(size);
    EXPECT_TRUE(::GetTokenInformation(token, TokenUser, buffer.data(), size, &size));
    ::CloseHandle(token);
    LPWSTR text = nullptr;
    EXPECT_TRUE(
        ::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text));
    std::wstring sid = text ? text : L"";
    ::LocalFree(text);
    return sid;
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
    const std::unique_ptr<void, local_free> descriptor(raw);
    LPWSTR text = nullptr;
    ASSERT_TRUE(::ConvertSecurityDescriptorToStringSecurityDescriptorW(
        raw, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr));
    const std::wstring sddl = text;
    ::LocalFree(text);
    EXPECT_EQ(sddl, L"D:P(A;OICI;FA;;;" + current_user_sid() + L")");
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
