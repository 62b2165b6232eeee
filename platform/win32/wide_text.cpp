// UTF-8 and UTF-16 through the system's own converters. Without
// MB_ERR_INVALID_CHARS (and with no default character, which UTF-8 does not
// allow) both replace what they cannot convert with U+FFFD instead of
// failing, so a broken name still reaches the user as readable text.
#include "platform/win32/wide_text.h"

#include <algorithm>
#include <limits>

namespace brenwick::platform {
namespace {

// Both converters count in int.
int int_length(std::size_t size) {
    return static_cast<int>(std::min<std::size_t>(size, std::numeric_limits<int>::max()));
}

}  // namespace

std::wstring wide_from_utf8(std::string_view text) {
    const int length = int_length(text.size());
    if (length == 0)
        return {};
    const int needed = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(std::max(needed, 0)), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), length, out.data(), needed);
    return out;
}

std::string utf8_from_wide(std::wstring_view text) {
    const int length = int_length(text.size());
    if (length == 0)
        return {};
    const int needed =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(std::max(needed, 0)), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), length, out.data(), needed, nullptr, nullptr);
    return out;
}

std::wstring wide_text_from_call(const std::function<DWORD(wchar_t* buffer, DWORD size)>& fill) {
    std::wstring text(MAX_PATH, L'\0');
    // The text can grow between two calls (an environment variable another
    // thread sets), so ask again rather than trust the first size.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const DWORD length = fill(text.data(), static_cast<DWORD>(text.size()));
        if (length == 0)
            return {};
        if (length < text.size()) {
            text.resize(length);
            return text;
        }
        text.resize(length);
    }
    return {};
}

}  // namespace brenwick::platform
