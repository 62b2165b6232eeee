// What registering the program's URL schemes writes, built from the
// program's identity and path, and the registration itself.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scheme_registration.h"

namespace brenwick {

// Who registers: the configured identifier ("net.velmora.brenwick"), the
// product name ("브렌윅") and the configured schemes (["quillo"]).
struct scheme_owner {
    std::string identifier;
    std::string product_name;
    std::vector<std::string> schemes;
};

// The four HKEY_CURRENT_USER values for `scheme`, in the order they are
// written: "Software\Classes\<scheme>" default = "URL:<identifier> protocol"
// and "URL Protocol" = ""; "...\DefaultIcon" default = path + ",0";
// "...\shell\open\command" default = "\"" + path + "\" \"%1\"".
std::vector<platform::registry_value> windows_scheme_entries(std::string_view scheme,
                                                             std::string_view identifier,
                                                             std::string_view program_path);

// One Exec argument as the desktop-entry rules want it: enclosed in double
// quotes (with ", `, $ and \ escaped) when it holds a reserved character,
// "%" doubled, and then the string-value escapes (\\, \n, \t, \r) applied.
std::string desktop_exec_argument(std::string_view argument);

// The desktop entry: Type=Application, Name, Exec=<program> %u, MimeType
// with x-scheme-handler/<scheme>; for each scheme, NoDisplay=true,
// Terminal=false.
std::string desktop_entry_text(const scheme_owner& owner, std::string_view program_path);

// `current` (a mimeapps.list text, possibly empty) with
// x-scheme-handler/<scheme>=<desktop_file> set under [Default Applications]
// for each scheme; every other line is kept as it was.
std::string merge_mimeapps(std::string_view current, std::string_view desktop_file,
                           const std::vector<std::string>& schemes);

// Everything a registration writes for `owner` and `program_path`.
platform::url_scheme_registration build_scheme_registration(const scheme_owner& owner,
                                                            std::string_view program_path);

// Registers the running program for the owner's schemes (rewritten at every
// start of the running instance, never removed). Returns the first failure;
// the caller ignores it.
std::expected<void, std::string> register_url_schemes(const scheme_owner& owner);

}  // namespace brenwick
