#include "updater/winhttp/response_head.h"

#include "platform/win32/wide_text.h"
#include "updater/http_client_backend.h"

namespace brenwick::updater::winhttp {
namespace {

using platform::utf8_from_wide;

// A header's text, or nothing when the response has none.
std::optional<std::wstring> query_text(HINTERNET request, DWORD query) {
    DWORD size = 0;
    ::WinHttpQueryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER,
                          &size, WINHTTP_NO_HEADER_INDEX);
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
        return std::nullopt;
    }
    std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
    size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    if (!::WinHttpQueryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &size,
                               WINHTTP_NO_HEADER_INDEX)) {
        return std::nullopt;
    }
    text.resize(size / sizeof(wchar_t));
    return text;
}

}  // namespace

http_head read_head(HINTERNET request) {
    http_head head;
    DWORD status = 0;
    DWORD size = sizeof status;
    if (::WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                              WINHTTP_HEADER_NAME_BY_INDEX, &status, &size,
                              WINHTTP_NO_HEADER_INDEX)) {
        head.status = static_cast<long>(status);
    }
    if (const auto reason = query_text(request, WINHTTP_QUERY_STATUS_TEXT)) {
        head.reason = utf8_from_wide(*reason);
    }
    if (const auto length = query_text(request, WINHTTP_QUERY_CONTENT_LENGTH)) {
        head.content_length = parse_decimal(utf8_from_wide(*length));
    }
    return head;
}

std::optional<std::string> declined_redirect(HINTERNET request, long status) {
    if (status != 301 && status != 302 && status != 303 && status != 307 && status != 308) {
        return std::nullopt;
    }
    const auto location = query_text(request, WINHTTP_QUERY_LOCATION);
    if (!location) {
        return std::nullopt;
    }
    return "the redirect to " + utf8_from_wide(*location) +
           " was not followed (from https only to https, and only to http or https)";
}

}  // namespace brenwick::updater::winhttp
