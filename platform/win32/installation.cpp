// The installation on Windows. The package for managed machines installs
// into Program Files, which a standard user may read but not change; the
// installer for users installs into the user's own profile.
#include "platform/installation.h"

#include <shlobj.h>

#include <array>
#include <cstdint>

#include "common/os_error.h"
#include "platform/random_bytes.h"
#include "platform/scheme_registration.h"
#include "platform/utf8_path.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_handles.h"

namespace brenwick::platform {
namespace {

std::wstring known_folder_text(REFKNOWNFOLDERID id) {
    // The text is ours to free even when the call fails.
    co_task_memory<wchar_t> text;
    if (FAILED(::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, text.out())) || !text)
        return {};
    return text.get();
}

std::wstring without_trailing_separator(std::wstring text) {
    while (!text.empty() && (text.back() == L'\\' || text.back() == L'/')) text.pop_back();
    return text;
}

// Whether `folder` is `base` or inside it. Paths on Windows compare without
// regard to case (CompareStringOrdinal with bIgnoreCase, the file system's
// own rule), and only at a separator: "Program Files (x86)" is not inside
// "Program Files".
bool is_within(const std::wstring& folder, const std::wstring& base_text) {
    const std::wstring base = without_trailing_separator(base_text);
    if (base.empty() || folder.size() < base.size())
        return false;
    const int size = static_cast<int>(base.size());
    if (::CompareStringOrdinal(folder.c_str(), size, base.c_str(), size, TRUE) != CSTR_EQUAL)
        return false;
    return folder.size() == base.size() || folder[base.size()] == L'\\' ||
           folder[base.size()] == L'/';
}

bool per_machine_folder(const std::wstring& folder) {
    for (const auto id :
         {FOLDERID_ProgramFiles, FOLDERID_ProgramFilesX64, FOLDERID_ProgramFilesX86}) {
        if (is_within(folder, known_folder_text(id)))
            return true;
    }
    return !is_within(folder, known_folder_text(FOLDERID_Profile));
}

// Tried the honest way, by creating a file: an access check against the
// folder's access list would have to redo what the file system decides
// (inherited and denying entries, the integrity level, a read-only volume,
// a share's own rights). The name is random, so no file of anyone's is
// touched; FILE_FLAG_DELETE_ON_CLOSE has the system remove it when the
// handle closes, even when this process ends first, and DELETE access is
// asked for as that flag needs. The program runs asInvoker with a manifest,
// so UAC's file virtualisation never turns a refusal into a quiet success.
bool folder_writable(const std::filesystem::path& folder) {
    std::array<std::uint8_t, 8> random{};
    if (!fill_random(random))
        return false;
    std::wstring name = L".brenwick-write-check-";
    for (const auto byte : random) {
        constexpr wchar_t digits[] = L"0123456789abcdef";
        name += digits[byte >> 4];
        name += digits[byte & 15];
    }
    const std::wstring path = (folder / name).native();
    const auto file = owned_file_handle(::CreateFileW(
        path.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
        FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    return static_cast<bool>(file);
}

// TokenElevationType: "limited" is an administrator's token that UAC
// filtered (the linked full token is one consent prompt away), "full" is
// that token elevated, "default" has no linked token: a standard user, or
// an administrator with UAC off, whom TokenElevation then names as elevated.
void read_elevation(installation_facts& facts) {
    HANDLE opened = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &opened)) {
        facts.elevation = "unknown: " + last_os_error_text();
        facts.can_elevate = false;
        return;
    }
    const unique_handle token(opened);
    TOKEN_ELEVATION_TYPE type = TokenElevationTypeDefault;
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    if (!::GetTokenInformation(token.get(), TokenElevationType, &type, sizeof type, &size) ||
        !::GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof elevation, &size)) {
        facts.elevation = "unknown: " + last_os_error_text();
        facts.can_elevate = false;
        return;
    }
    const bool elevated = elevation.TokenIsElevated != 0;
    if (type == TokenElevationTypeLimited)
        facts.elevation = "limited";
    else if (type == TokenElevationTypeFull)
        facts.elevation = "full";
    else
        facts.elevation = elevated ? "default, elevated" : "default";
    facts.can_elevate =
        type == TokenElevationTypeLimited || type == TokenElevationTypeFull || elevated;
}

}  // namespace

installation_facts read_installation_facts() {
    installation_facts facts;
    if (const auto program = current_program_path()) {
        facts.program_folder = path_from_utf8(*program).parent_path();
        const std::wstring folder = facts.program_folder.native();
        facts.per_machine = per_machine_folder(folder);
        facts.folder_writable = folder_writable(facts.program_folder);
    } else {
        facts.folder_writable = false;
    }
    read_elevation(facts);
    return facts;
}

}  // namespace brenwick::platform
