// The test environment on POSIX: setenv and the C library's errno values.
#include <cerrno>
#include <cstdlib>

#include "test_env.h"

namespace brenwick::test {

bool on_windows() {
    return false;
}

std::string temp_folder_variable() {
    return "TMPDIR";
}

char path_list_separator() {
    return ':';
}

std::string program_file_name(std::string_view name) {
    return std::string(name);
}

std::string system_program_path() {
    return "/usr/bin:/bin";
}

std::optional<std::string> get_env(std::string_view name) {
    // The view need not end in a NUL, which getenv requires, so the name is copied into a string
    // first.
    const char* value = std::getenv(std::string(name).c_str());
    // A variable set to an empty value gives an empty text, not nullopt, so `scoped_env` puts it
    // back as empty instead of removing it.
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

void set_env(std::string_view name, const std::optional<std::string>& value) {
    const std::string key(name);
    // The 1 lets setenv replace a value that is already there; with 0 it would leave the old one
    // and still report success.
    if (value) {
        ::setenv(key.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(key.c_str());
    }
}

untranslatable_path path_with_invalid_name() {
    return {"/tmp/\xFF\xFE/a.png", "/tmp/\uFFFD\uFFFD/a.png"};
}

os_error_numbers os_errors() {
    // In the order of the struct's fields: ENOENT is `missing_folder`, EISDIR is `folder_written`.
    return {ENOENT, EISDIR};
}

}  // namespace brenwick::test
