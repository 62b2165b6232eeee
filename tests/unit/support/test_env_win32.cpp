// The test environment on Windows. _wputenv_s changes the C runtime's copy
// of the environment and, through SetEnvironmentVariableW, the process's
// own block, which is what GetEnvironmentVariableW, GetTempPath2W and
// CreateProcessW read; SetEnvironmentVariableW alone would leave getenv
// with the old value. Values are read back from the process's block, in
// UTF-16, so Korean text survives whatever the ANSI code page is.
#include <stdlib.h>

#include "platform/win32/wide_text.h"
#include "test_env.h"

namespace brenwick::test {

using platform::utf8_from_wide;
using platform::wide_from_utf8;

bool on_windows() {
    return true;
}

std::string temp_folder_variable() {
    return "TMP";
}

char path_list_separator() {
    return ';';
}

std::string program_file_name(std::string_view name) {
    return std::string(name) + ".exe";
}

std::string system_program_path() {
    return {};
}

std::optional<std::string> get_env(std::string_view name) {
    const std::wstring key = wide_from_utf8(name);
    if (::GetEnvironmentVariableW(key.c_str(), nullptr, 0) == 0 &&
        ::GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
        return std::nullopt;
    }
    return utf8_from_wide(platform::wide_text_from_call([&](wchar_t* buffer, DWORD size) {
        return ::GetEnvironmentVariableW(key.c_str(), buffer, size);
    }));
}

void set_env(std::string_view name, const std::optional<std::string>& value) {
    // An empty value removes the variable.
    ::_wputenv_s(wide_from_utf8(name).c_str(), value ? wide_from_utf8(*value).c_str() : L"");
}

untranslatable_path path_with_invalid_name() {
    std::wstring name = L"C:\\tmp\\";
    name += static_cast<wchar_t>(0xD800);
    name += static_cast<wchar_t>(0xD801);
    name += L"\\a.png";
    return {std::filesystem::path(name), "C:\\tmp\\\uFFFD\uFFFD\\a.png"};
}

os_error_numbers os_errors() {
    return {ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED};
}

}  // namespace brenwick::test
