// Whole files on Windows: CreateFileW replaces the file (CREATE_ALWAYS), the
// bytes go out in WriteFile calls of at most a DWORD's count each, and the
// handle is closed with its result checked, as a delayed write failure on a
// network share can show there. The handle is not inheritable, so a child
// started meanwhile never holds the file open.
#include "platform/files.h"

#include <algorithm>
#include <limits>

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

}  // namespace brenwick::platform
