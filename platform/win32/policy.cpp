// Policies on Windows: Group Policy (and Intune's administrative templates)
// write them as registry values under SOFTWARE\Policies, a key that only an
// administrator may change, for the machine under HKEY_LOCAL_MACHINE and for
// a user under HKEY_CURRENT_USER. As with Windows' own policies, the
// machine's value wins over the user's.
#include "platform/policy.h"

#include "common/os_error.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_handles.h"

namespace brenwick::platform {
namespace {

struct registry_root {
    HKEY key;
    const char* place;
    const char* name;
};

// In precedence order: the first with a usable value decides.
const registry_root k_roots[] = {
    {HKEY_LOCAL_MACHINE, "HKLM", "HKLM\\"},
    {HKEY_CURRENT_USER, "HKCU", "HKCU\\"},
};

std::string type_name(DWORD type) {
    switch (type) {
        case REG_SZ:
            return "REG_SZ";
        case REG_EXPAND_SZ:
            return "REG_EXPAND_SZ";
        case REG_MULTI_SZ:
            return "REG_MULTI_SZ";
        case REG_BINARY:
            return "REG_BINARY";
        case REG_QWORD:
            return "REG_QWORD";
        case REG_DWORD_BIG_ENDIAN:
            return "REG_DWORD_BIG_ENDIAN";
        case REG_NONE:
            return "REG_NONE";
        default:
            return "type " + std::to_string(type);
    }
}

// The entry for value `name` of the open policy key, or none when the
// value is not there.
std::optional<policy_entry> read_value(HKEY key, std::string_view name, const char* place,
                                       const std::string& source) {
    const std::wstring value_name = wide_from_utf8(name);
    DWORD type = REG_NONE;
    DWORD data = 0;
    DWORD size = sizeof data;
    // RegQueryValueExW gives the value's type whatever it is; a value larger
    // than a DWORD fails with ERROR_MORE_DATA and still names its type.
    const LSTATUS status = ::RegQueryValueExW(key, value_name.c_str(), nullptr, &type,
                                              reinterpret_cast<BYTE*>(&data), &size);
    if (status == ERROR_FILE_NOT_FOUND)
        return std::nullopt;
    policy_entry entry{std::string(name), place, source, std::nullopt, ""};
    if (status != ERROR_SUCCESS && status != ERROR_MORE_DATA) {
        entry.ignored_why = "cannot be read: " + os_error_text(static_cast<int>(status));
    } else if (type != REG_DWORD || status == ERROR_MORE_DATA || size != sizeof data) {
        // A string "1" or a QWORD is not what the template writes: taking it
        // would guess at what the administrator meant.
        entry.ignored_why = type_name(type) + ", not REG_DWORD";
    } else if (data > 1) {
        entry.ignored_why = "REG_DWORD " + std::to_string(data) + ", not 0 or 1";
    } else {
        entry.value = data == 1;
    }
    return entry;
}

}  // namespace

policy_set read_policies(const policy_places& places) {
    policy_set set;
    const std::wstring key_path = wide_from_utf8(places.registry_key);
    for (const auto& root : k_roots) {
        const std::string source = root.name + places.registry_key;
        unique_key key;
        HKEY opened = nullptr;
        // The Policies key is shared by the 32- and 64-bit views, so no
        // KEY_WOW64_ flag is needed. A missing key is no policy.
        const LSTATUS status =
            ::RegOpenKeyExW(root.key, key_path.c_str(), 0, KEY_QUERY_VALUE, &opened);
        if (status == ERROR_FILE_NOT_FOUND)
            continue;
        if (status != ERROR_SUCCESS) {
            set.entries.push_back({"", root.place, source, std::nullopt,
                                   "cannot be opened: " + os_error_text(static_cast<int>(status))});
            continue;
        }
        key.reset(opened);
        if (auto entry = read_value(key.get(), k_disable_updates, root.place, source))
            set.entries.push_back(std::move(*entry));
    }
    return set;
}

}  // namespace brenwick::platform
