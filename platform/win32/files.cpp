// Whole files on Windows: CreateFileW replaces the file (CREATE_ALWAYS), the
// bytes go out in WriteFile calls of at most a DWORD's count each, and the
// handle is closed with its result checked, as a delayed write failure on a
// network share can show there. The handle is not inheritable, so a child
// started meanwhile never holds the file open. An owner-only folder gets an
// access list of its own at creation (nothing inherited from a shared
// parent); a held file is a read handle that shares reading only.
#include "platform/files.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// Needs windows.h before it.
#include <sddl.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "common/os_error.h"
#include "platform/win32/win32_handles.h"

namespace brenwick::platform {

std::expected<void, std::string> write_file(const std::filesystem::path& path,
                                            std::span<const std::uint8_t> bytes) {
    unique_handle file = owned_file_handle(::CreateFileW(
        path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return std::unexpected(last_os_error_text());
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(
            std::min<std::size_t>(bytes.size(), std::numeric_limits<DWORD>::max()));
        DWORD written = 0;
        if (!::WriteFile(file.get(), bytes.data(), chunk, &written, nullptr))
            return std::unexpected(last_os_error_text());
        bytes = bytes.subspan(written);
    }
    if (!::CloseHandle(file.release()))
        return std::unexpected(last_os_error_text());
    return {};
}

namespace {

// The SID of the user the process runs as, in its text form ("S-1-5-21-…").
std::expected<std::wstring, std::string> current_user_sid() {
    HANDLE raw = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw))
        return std::unexpected(last_os_error_text());
    const unique_handle token(raw);
    DWORD size = 0;
    (void)::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    std::vector<std::uint8_t> buffer(size);
    if (size == 0 || !::GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) {
        return std::unexpected(last_os_error_text());
    }
    local_memory<wchar_t> text;
    if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid,
                                  text.out()))
        return std::unexpected(last_os_error_text());
    return std::wstring(text.get());
}

}  // namespace

std::expected<bool, std::string> create_owner_only_folder(const std::filesystem::path& folder) {
    const auto sid = current_user_sid();
    if (!sid)
        return std::unexpected(sid.error());
    // Protected ("P"): nothing of the parent's list (a shared TEMP's, say)
    // comes in. One entry: full access for the user, for the folder and,
    // inherited, for its files and folders.
    const std::wstring sddl = L"D:P(A;OICI;FA;;;" + *sid + L")";
    local_memory<void> descriptor;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                                descriptor.out(), nullptr)) {
        return std::unexpected(last_os_error_text());
    }
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};
    if (::CreateDirectoryW(folder.c_str(), &attributes))
        return true;
    if (::GetLastError() == ERROR_ALREADY_EXISTS)
        return false;
    return std::unexpected(last_os_error_text());
}

file_hold::~file_hold() {
    if (m_handle)
        ::CloseHandle(m_handle);
}

std::expected<file_hold, std::string> hold_against_writes(const std::filesystem::path& file) {
    // Sharing reading only: every later open for writing or deleting fails
    // with a sharing violation, and an open that would write is refused
    // right here. Starting the program only reads (and maps) the file.
    const HANDLE handle = ::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return std::unexpected(last_os_error_text());
    file_hold hold;
    hold.m_handle = handle;
    return hold;
}

}  // namespace brenwick::platform
