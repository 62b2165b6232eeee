// Folder listing on Windows: FindFirstFileExW over "<folder>\*", so that a
// failure carries the system's own error code (the standard library's
// iterator reports a C runtime errno under MinGW).
#include "platform/folder_listing.h"

#include "common/os_error.h"
#include "platform/win32/win32_handles.h"

namespace brenwick::platform {
namespace {

void find_close(HANDLE value) {
    ::FindClose(value);
}
using unique_find = handle<std::remove_pointer_t<HANDLE>, find_close>;

}  // namespace

std::expected<std::vector<std::filesystem::path>, std::string> list_folder(
    const std::filesystem::path& folder) {
    WIN32_FIND_DATAW found{};
    const std::wstring pattern = (folder / L"*").wstring();
    HANDLE first = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                      FindExSearchNameMatch, nullptr, 0);
    if (first == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        // A folder with no entries at all (a drive root can be one).
        if (code == ERROR_FILE_NOT_FOUND)
            return std::vector<std::filesystem::path>{};
        return std::unexpected(os_error_text(static_cast<int>(code)));
    }
    unique_find search(first);
    std::vector<std::filesystem::path> paths;
    do {
        const std::wstring_view name = found.cFileName;
        if (name != L"." && name != L"..")
            paths.push_back(folder / name);
    } while (::FindNextFileW(search.get(), &found));
    return paths;
}

}  // namespace brenwick::platform
