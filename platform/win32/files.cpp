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

#include <algorithm>
#include <limits>

#include "common/os_error.h"
#include "platform/win32/owner_only_descriptor.h"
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

std::expected<bool, std::string> create_owner_only_folder(const std::filesystem::path& folder) {
    const auto sid = current_user_sid();
    if (!sid)
        return std::unexpected(sid.error());
    // Nothing of the parent's list (a shared TEMP's, say) comes in; the
    // user alone has access (owner_only_descriptor.h).
    const auto descriptor = owner_only_descriptor(*sid);
    if (!descriptor)
        return std::unexpected(descriptor.error());
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor->get(), FALSE};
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
