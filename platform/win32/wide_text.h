// Text at the Win32 boundary. Inside the program every text is UTF-8; the
// wide (UTF-16) form exists only for the call that takes or returns it, and
// these are the one pair of conversions every Windows backend uses.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <functional>
#include <string>
#include <string_view>

namespace brenwick::platform {

// The UTF-16 form of UTF-8 `text`; each invalid sequence becomes U+FFFD.
// (Both convert at most the first 2^31 - 1 units, far beyond any text the
// program handles.)
std::wstring wide_from_utf8(std::string_view text);

// The UTF-8 form of UTF-16 `text`; each unpaired surrogate becomes U+FFFD.
std::string utf8_from_wide(std::wstring_view text);

// The text a Win32 call of the common "fill a buffer" kind gives:
// `fill(buffer, size)` copies the text with its terminating null and returns
// its length without the null, or, when `size` is too small, the size it
// needs with the null, or 0 on failure (GetTempPathW, GetSystemDirectoryW,
// GetEnvironmentVariableW, GetCurrentDirectoryW). The buffer grows until
// the text fits. Empty on failure; GetLastError() then tells why.
std::wstring wide_text_from_call(const std::function<DWORD(wchar_t* buffer, DWORD size)>& fill);

}  // namespace brenwick::platform
