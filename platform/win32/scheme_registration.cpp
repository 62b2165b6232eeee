// URL scheme registration on Windows.
//
// A scheme handler for the current user is a set of REG_SZ values under
// HKEY_CURRENT_USER\Software\Classes, which Windows merges into
// HKEY_CLASSES_ROOT for that user, so no administrator rights are needed.
// The values are written in the order the host built them, each key created
// when missing. The first failure ends the registration and what was written
// before it stays: the running instance writes everything again at its next
// start.
//
// The desktop entry and mimeapps.list parts of a registration are the
// freedesktop way and are not written here; the XDG folder functions answer
// with the application-data folders only so that the interface holds.
#include "platform/scheme_registration.h"

#include "platform/win32/win32_handles.h"
// After windows.h, which it needs.
#include <shlobj.h>

#include <limits>

#include "common/os_error.h"
#include "platform/win32/wide_text.h"

namespace brenwick::platform {
namespace {

std::string registry_failure(std::string_view key, LSTATUS status) {
    return std::string(key) + ": " + os_error_text(static_cast<int>(status));
}

std::expected<void, std::string> write_value(const registry_value& value) {
    const std::wstring key_name = wide_from_utf8(value.key);
    unique_key key;
    LSTATUS status = ::RegCreateKeyExW(HKEY_CURRENT_USER, key_name.c_str(), 0, nullptr, 0,
                                       KEY_READ | KEY_WRITE, nullptr, key.out(), nullptr);
    if (status != ERROR_SUCCESS)
        return std::unexpected(registry_failure(value.key, status));

    const std::wstring name = wide_from_utf8(value.name);
    const std::wstring data = wide_from_utf8(value.data);
    // REG_SZ data counts its terminating NUL, or readers may see the string
    // run on into whatever follows it.
    const std::size_t bytes = (data.size() + 1) * sizeof(wchar_t);
    if (bytes > std::numeric_limits<DWORD>::max())
        return std::unexpected(registry_failure(value.key, ERROR_INVALID_DATA));
    status =
        ::RegSetValueExW(key.get(), name.empty() ? nullptr : name.c_str(), 0, REG_SZ,
                         reinterpret_cast<const BYTE*>(data.c_str()), static_cast<DWORD>(bytes));
    if (status != ERROR_SUCCESS)
        return std::unexpected(registry_failure(value.key, status));
    return {};
}

// The known folder `id`, or an empty path when Windows has none for the user.
std::filesystem::path known_folder(const KNOWNFOLDERID& id) {
    co_task_memory<wchar_t> path;
    // The path is allocated even when the call fails, so it is owned either way.
    if (FAILED(::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, path.out())) || !path)
        return {};
    return std::filesystem::path(path.get());
}

}  // namespace

// Not used on Windows: the desktop entry belongs to the freedesktop way.
std::filesystem::path user_data_home() {
    return known_folder(FOLDERID_LocalAppData);
}

// Not used on Windows: mimeapps.list belongs to the freedesktop way.
std::filesystem::path user_config_home() {
    return known_folder(FOLDERID_RoamingAppData);
}

std::expected<void, std::string> write_url_scheme_registration(
    const url_scheme_registration& registration) {
    if (registration.registry.empty())
        return std::unexpected("nothing to register");
    try {
        for (const auto& value : registration.registry) {
            if (auto written = write_value(value); !written)
                return written;
        }
    } catch (const std::exception& error) {
        return std::unexpected(std::string("scheme registration: ") + error.what());
    }
    return {};
}

std::expected<std::string, std::string> find_url_scheme_handler(std::string_view scheme) {
    const std::string key = "Software\\Classes\\" + std::string(scheme) + "\\shell\\open\\command";
    const std::wstring key_name = wide_from_utf8(key);
    DWORD bytes = 0;
    LSTATUS status = ::RegGetValueW(HKEY_CURRENT_USER, key_name.c_str(), nullptr, RRF_RT_REG_SZ,
                                    nullptr, nullptr, &bytes);
    if (status == ERROR_FILE_NOT_FOUND)
        return std::unexpected("HKEY_CURRENT_USER\\" + key + " does not exist");
    if (status != ERROR_SUCCESS)
        return std::unexpected(registry_failure("HKEY_CURRENT_USER\\" + key, status));
    std::wstring data(bytes / sizeof(wchar_t) + 1, L'\0');
    bytes = static_cast<DWORD>(data.size() * sizeof(wchar_t));
    status = ::RegGetValueW(HKEY_CURRENT_USER, key_name.c_str(), nullptr, RRF_RT_REG_SZ, nullptr,
                            data.data(), &bytes);
    if (status != ERROR_SUCCESS)
        return std::unexpected(registry_failure("HKEY_CURRENT_USER\\" + key, status));
    data.resize(wcsnlen(data.c_str(), data.size()));
    return "HKEY_CURRENT_USER\\" + key + " = " + utf8_from_wide(data);
}

}  // namespace brenwick::platform
