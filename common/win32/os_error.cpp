// Windows reports failures as error codes from GetLastError (and functions
// that return them), whose texts come from FormatMessageW in the user's
// language. The C runtime keeps its own errno values with strerror texts;
// std::error_code tells the two apart by category (system_category holds
// Windows codes, generic_category errno values).
//
// The message is converted to UTF-8 here with WideCharToMultiByte rather
// than with platform/win32/wide_text.h: common sits below platform and may
// not use it. A system message is always well-formed UTF-16.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include "common/os_error.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace brenwick {
namespace {

std::string with_number(std::string message, int code) {
    return message + " (os error " + std::to_string(code) + ")";
}

std::string utf8_from_message(std::wstring_view text) {
    const int length = static_cast<int>(text.size());
    const int needed =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(std::max(needed, 0)), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), length, out.data(), needed, nullptr, nullptr);
    return out;
}

// Formats `code` from the message table of `module` (the system's when
// null), without the line break that ends each message.
std::string table_message(DWORD code, HMODULE module) {
    const DWORD source = module ? FORMAT_MESSAGE_FROM_HMODULE : FORMAT_MESSAGE_FROM_SYSTEM;
    std::array<wchar_t, 2048> buffer{};
    const DWORD length =
        ::FormatMessageW(source | FORMAT_MESSAGE_IGNORE_INSERTS, module, code, 0, buffer.data(),
                         static_cast<DWORD>(buffer.size()), nullptr);
    std::wstring_view text(buffer.data(), length);
    // Messages end in "\r\n"; some have a space before it.
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
        text.remove_suffix(1);
    return utf8_from_message(text);
}

// The system's message for a Windows error code, in the user's language;
// empty when there is none. WinHTTP's codes (12001 and up) have their texts
// in winhttp.dll rather than in the system's table; that module is asked
// only when the process has loaded it already.
std::string system_message(DWORD code) {
    std::string message = table_message(code, nullptr);
    if (message.empty() && code >= 12000 && code < 13000) {
        if (HMODULE winhttp = ::GetModuleHandleW(L"winhttp.dll"))
            message = table_message(code, winhttp);
    }
    return message;
}

// The C runtime's text for an errno value.
std::string runtime_message(int code) {
    std::array<char, 256> buffer{};
    if (::strerror_s(buffer.data(), buffer.size(), code) != 0)
        return {};
    return buffer.data();
}

}  // namespace

std::string os_error_text(int code) {
    std::string message = system_message(static_cast<DWORD>(code));
    if (message.empty())
        message = "Unknown error";
    return with_number(std::move(message), code);
}

std::string os_error_text(const std::error_code& ec) {
    if (ec.category() == std::system_category())
        return os_error_text(ec.value());
    if (ec.category() == std::generic_category()) {
        std::string message = runtime_message(ec.value());
        return with_number(message.empty() ? ec.message() : std::move(message), ec.value());
    }
    return with_number(ec.message(), ec.value());
}

std::string last_os_error_text() {
    return os_error_text(static_cast<int>(::GetLastError()));
}

std::string hresult_error_text(long result) {
    const auto hr = static_cast<HRESULT>(result);
    if (HRESULT_FACILITY(hr) == FACILITY_WIN32)
        return os_error_text(HRESULT_CODE(hr));
    std::string message = system_message(static_cast<DWORD>(hr));
    if (message.empty())
        message = "Unknown error";
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
    return message + " (os error " + code + ")";
}

}  // namespace brenwick
