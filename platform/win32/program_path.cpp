// GetModuleFileNameW reports the program's path as it was started, which
// may be the extended-length form ("\\?\C:\...") when the starter used one.
// Other programs get this path (the URL scheme's command in the registry),
// and many of them cannot open that form, so it is turned back into the
// ordinary one whenever that names the same file.
#include "platform/win32/program_path.h"

#include <algorithm>
#include <array>

#include "common/os_error.h"
#include "platform/scheme_registration.h"
#include "platform/win32/wide_text.h"

namespace brenwick::platform {
namespace {

constexpr std::wstring_view k_extended_prefix = L"\\\\?\\";
constexpr std::wstring_view k_extended_unc_prefix = L"\\\\?\\UNC\\";

wchar_t ascii_upper(wchar_t c) {
    return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}

// Device names and drive letters are ASCII; other letters never match.
bool equals_ignoring_case(std::wstring_view a, std::wstring_view b) {
    return std::ranges::equal(
        a, b, [](wchar_t x, wchar_t y) { return ascii_upper(x) == ascii_upper(y); });
}

// Names that ordinary paths turn into devices, with or without an extension.
bool is_device_name(std::wstring_view part) {
    std::wstring_view base = part.substr(0, part.find(L'.'));
    while (!base.empty() && base.back() == L' ') base.remove_suffix(1);
    static constexpr std::array<std::wstring_view, 6> k_devices{L"CON", L"PRN",    L"AUX",
                                                                L"NUL", L"CONIN$", L"CONOUT$"};
    for (const auto device : k_devices) {
        if (equals_ignoring_case(base, device))
            return true;
    }
    const bool numbered = base.size() == 4 && base[3] >= L'1' && base[3] <= L'9';
    return numbered && (equals_ignoring_case(base.substr(0, 3), L"COM") ||
                        equals_ignoring_case(base.substr(0, 3), L"LPT"));
}

// Whether the ordinary form of `parts` ("a\b\c") would name other files.
bool ordinary_form_differs(std::wstring_view parts) {
    std::size_t start = 0;
    while (start <= parts.size()) {
        const std::size_t end = std::min(parts.find(L'\\', start), parts.size());
        const std::wstring_view part = parts.substr(start, end - start);
        if (part.empty() || part == L"." || part == L".." || part.back() == L'.' ||
            part.back() == L' ' || part.find(L'/') != std::wstring_view::npos ||
            is_device_name(part)) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

bool is_drive_path(std::wstring_view path) {
    return path.size() >= 3 && ascii_upper(path[0]) >= L'A' && ascii_upper(path[0]) <= L'Z' &&
           path[1] == L':' && path[2] == L'\\';
}

}  // namespace

std::wstring without_extended_prefix(std::wstring_view path) {
    std::wstring ordinary;
    std::wstring_view parts;
    if (path.starts_with(k_extended_unc_prefix)) {
        ordinary = L"\\\\" + std::wstring(path.substr(k_extended_unc_prefix.size()));
        parts = std::wstring_view(ordinary).substr(2);
    } else if (path.starts_with(k_extended_prefix) &&
               is_drive_path(path.substr(k_extended_prefix.size()))) {
        ordinary = path.substr(k_extended_prefix.size());
        parts = std::wstring_view(ordinary).substr(3);
    } else {
        return std::wstring(path);
    }
    if (ordinary.size() >= MAX_PATH || ordinary_form_differs(parts))
        return std::wstring(path);
    return ordinary;
}

std::expected<std::string, std::string> current_program_path() {
    std::wstring buffer(MAX_PATH, L'\0');
    // The path can be up to 32767 characters; the call cuts it to the buffer
    // and says so only through the length it returns.
    while (buffer.size() <= 65536) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return std::unexpected("GetModuleFileNameW: " + last_os_error_text());
        if (length < buffer.size()) {
            buffer.resize(length);
            return utf8_from_wide(without_extended_prefix(buffer));
        }
        buffer.resize(buffer.size() * 2);
    }
    return std::unexpected(std::string("GetModuleFileNameW: the program's path is too long"));
}

}  // namespace brenwick::platform
