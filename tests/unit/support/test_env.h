// The environment of a test program, the same on every platform, with one
// backend per platform (test_env_posix.cpp, test_env_win32.cpp). Texts are
// UTF-8. On Windows a variable is set through the C runtime's _wputenv_s,
// which also sets it in the process's own environment block, so that getenv,
// GetEnvironmentVariableW, GetTempPath2W (TMP) and the children the host
// starts all see the same value; on POSIX it is setenv.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "fresh_folder.h"

namespace brenwick::test {

// True in the Windows build.
bool on_windows();

// The variable the platform layer reads the temporary folder from: TMPDIR
// on POSIX, TMP on Windows (GetTempPath2W and GetTempPathW read TMP first).
std::string temp_folder_variable();

// The separator between the folders of PATH: ':' on POSIX, ';' on Windows.
char path_list_separator();

// The file name of the program `name`: `name` on POSIX, `name` + ".exe" on
// Windows.
std::string program_file_name(std::string_view name);

// Folders a test's PATH keeps after the stand-ins so that ordinary system
// programs are still found: /usr/bin and /bin on POSIX joined by the
// separator; empty on Windows, where the system and Windows folders are
// searched before PATH anyway.
std::string system_program_path();

// The value of the variable `name`, or nullopt when it is not set.
std::optional<std::string> get_env(std::string_view name);

// Sets the variable `name` to `value`, or removes it for nullopt. (Windows
// has no empty variables: an empty value removes it there too.)
void set_env(std::string_view name, const std::optional<std::string>& value);

// A path whose name is no valid text on this system, and the text the host
// makes of it: bytes 0xFF 0xFE on POSIX, two unpaired surrogates on
// Windows, each unit becoming U+FFFD.
struct untranslatable_path {
    std::filesystem::path path;
    std::string text;
};
untranslatable_path path_with_invalid_name();

// The error numbers this system reports for failures the tests provoke.
struct os_error_numbers {
    int missing_folder;  // listing a folder, or writing a file, where no folder is
    int folder_written;  // writing a file at a path that names a folder
};
os_error_numbers os_errors();

// Sets (or, with nullopt, removes) a variable for the life of the object,
// then puts back what was there before.
class scoped_env {
public:
    scoped_env(std::string name, const std::optional<std::string>& value)
        : m_name(std::move(name)), m_old(get_env(m_name)) {
        set_env(m_name, value);
    }
    scoped_env(const scoped_env&) = delete;
    scoped_env& operator=(const scoped_env&) = delete;
    ~scoped_env() { set_env(m_name, m_old); }

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

}  // namespace brenwick::test
