/*
 * Builds a one-line description of the system from registry values and from functions looked up by
 * name in ntdll.dll. Each part after the name is added only when its source answers, so a failed
 * lookup just shortens the text.
 */
#include "platform/system_info.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

#include "platform/win32/wide_text.h"

namespace brenwick::platform {
namespace {

constexpr const wchar_t* k_version_key = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

// Empty when the value is missing, is not a string or does not fit the buffer.
std::string registry_text(const wchar_t* name) {
    wchar_t buffer[256];
    DWORD bytes = sizeof buffer;
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, k_version_key, name, RRF_RT_REG_SZ, nullptr, buffer,
                       &bytes) != ERROR_SUCCESS) {
        return {};
    }
    // RegGetValueW ends the string with a null even if the stored value lacks one.
    return utf8_from_wide(buffer);
}

// Through the generic function pointer type, which converts to the real
// one without a cast-function-type warning.
template <typename Function>
Function* ntdll_function(const char* name) {
    // Takes no reference on the module, so there is nothing to free.
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll ? reinterpret_cast<Function*>(
                       reinterpret_cast<void (*)()>(::GetProcAddress(ntdll, name)))
                 : nullptr;
}

}  // namespace

std::string operating_system_description() {
    std::string out = registry_text(L"ProductName");
    if (out.empty())
        out = "Windows";
    if (const std::string display = registry_text(L"DisplayVersion"); !display.empty())
        out += " " + display;
    // The real version: GetVersionEx answers what the manifest declares.
    using get_version_fn = LONG WINAPI(OSVERSIONINFOW*);
    if (auto* get_version = ntdll_function<get_version_fn>("RtlGetVersion")) {
        OSVERSIONINFOW info{};
        info.dwOSVersionInfoSize = sizeof info;
        if (get_version(&info) == 0) {
            out += "; version " + std::to_string(info.dwMajorVersion) + "." +
                   std::to_string(info.dwMinorVersion) + ", build " +
                   std::to_string(info.dwBuildNumber);
            DWORD revision = 0;
            DWORD bytes = sizeof revision;
            if (::RegGetValueW(HKEY_LOCAL_MACHINE, k_version_key, L"UBR", RRF_RT_REG_DWORD, nullptr,
                               &revision, &bytes) == ERROR_SUCCESS) {
                // Joined to the build with a dot: build 19045 and revision 3803 read "build
                // 19045.3803".
                out += "." + std::to_string(revision);
            }
        }
    }
    using wine_version_fn = const char*();
    // Wine's ntdll exports this name and Windows' own does not, so finding it tells the two apart.
    if (auto* wine_version = ntdll_function<wine_version_fn>("wine_get_version"))
        out += std::string("; Wine ") + wine_version();
    return out;
}

}  // namespace brenwick::platform
