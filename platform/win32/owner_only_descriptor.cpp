// The owner-only descriptor through the system's own SDDL parser, so that
// the text in owner_only_sddl is exactly what the folder gets.
#include "platform/win32/owner_only_descriptor.h"

// Needs windows.h before it.
#include <sddl.h>

#include <cstdint>
#include <vector>

#include "common/os_error.h"

namespace brenwick::platform {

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

std::wstring owner_only_sddl(std::wstring_view sid) {
    // Protected: nothing of the parent's list (a shared TEMP's, say) comes
    // in. One entry: full access for the user, for the folder and,
    // inherited, for its files and folders.
    return L"D:P(A;OICI;FA;;;" + std::wstring(sid) + L")";
}

std::expected<local_memory<void>, std::string> owner_only_descriptor(std::wstring_view sid) {
    // One SID and nothing more: a text with an entry of its own after it
    // would otherwise make a valid descriptor that grants more.
    local_memory<void> parsed;
    const std::wstring sid_text(sid);
    if (!::ConvertStringSidToSidW(sid_text.c_str(), parsed.out()))
        return std::unexpected(last_os_error_text());
    const std::wstring sddl = owner_only_sddl(sid);
    local_memory<void> descriptor;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                                descriptor.out(), nullptr)) {
        return std::unexpected(last_os_error_text());
    }
    return descriptor;
}

}  // namespace brenwick::platform
