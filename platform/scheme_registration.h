// Registering the running program as the current user's handler of its URL
// schemes. The host builds what is written (host/scheme_registration.h); the
// backend writes the part its platform uses.
//
// On POSIX the freedesktop way: a desktop entry in
// $XDG_DATA_HOME/applications and the scheme's default in
// $XDG_CONFIG_HOME/mimeapps.list, each file replaced atomically. On Windows
// REG_SZ values under HKEY_CURRENT_USER.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace brenwick::platform {

// One REG_SZ value under HKEY_CURRENT_USER; an empty `name` is the key's
// default value.
struct registry_value {
    std::string key;
    std::string name;
    std::string data;

    bool operator==(const registry_value&) const = default;
};

// Everything one registration writes, for every platform.
struct url_scheme_registration {
    // Windows: written in order; the first failure ends the registration.
    std::vector<registry_value> registry;
    // freedesktop: the desktop entry's file name (identifier + ".desktop")
    // and its full text.
    std::string desktop_file_name;
    std::string desktop_entry;
    // freedesktop: the new mimeapps.list text from the current one (empty
    // when the file does not exist yet).
    std::function<std::string(std::string_view current)> update_mimeapps;
};

// The absolute path of the running program file (/proc/self/exe on Linux,
// GetModuleFileNameW on Windows), as the system reports it.
std::expected<std::string, std::string> current_program_path();

// $XDG_DATA_HOME, else ~/.local/share (relative values are ignored, as the
// base-directory rules say). Unused on Windows, where it is the local
// application-data folder.
std::filesystem::path user_data_home();

// $XDG_CONFIG_HOME, else ~/.config. Unused on Windows, where it is the
// roaming application-data folder.
std::filesystem::path user_config_home();

// How the system would open a link of `scheme` for the current user, for a
// diagnosis: on Windows the command under HKEY_CURRENT_USER's
// Software\Classes\<scheme>\shell\open\command; on POSIX the default
// application mimeapps.list names for x-scheme-handler/<scheme> (the
// user's, then the system's) and that desktop entry's Exec line. Fails
// with what is missing.
std::expected<std::string, std::string> find_url_scheme_handler(std::string_view scheme);

// Writes this platform's part of `registration`. Returns the first failure;
// what was written before it stays.
std::expected<void, std::string> write_url_scheme_registration(
    const url_scheme_registration& registration);

}  // namespace brenwick::platform
