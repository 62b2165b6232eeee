// GetModuleFileNameW reports the program's path as it was started, which
// may be the extended-length form ("\\?\C:\...") when the starter used one.
// Other programs get this path (the URL scheme's command in the registry),
// and many of them cannot open that form, so it is turned back into the
// ordinary one whenever that names the same file
// (common/windows_path.h).
#include "common/os_error.h"
#include "common/windows_path.h"
#include "platform/scheme_registration.h"
#include "platform/win32/wide_text.h"

namespace brenwick::platform {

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
            return without_extended_length_prefix(utf8_from_wide(buffer));
        }
        buffer.resize(buffer.size() * 2);
    }
    return std::unexpected(std::string("GetModuleFileNameW: the program's path is too long"));
}

}  // namespace brenwick::platform
