// Folders the operating system names for the user.
#pragma once

#include <filesystem>
#include <string_view>

namespace brenwick::platform {

// The user's temporary folder for the program's own files, looked up afresh
// on every call. POSIX: the private folder of private_folder.h (TMPDIR when
// it is private, else XDG_RUNTIME_DIR, else a checked 0700 folder of ours
// in TMPDIR or /tmp), never the shared /tmp itself. Windows: GetTempPath2W
// or GetTempPathW. Empty when there is no usable folder.
std::filesystem::path temp_folder();

// The user's Downloads folder, or an empty path when there is none: on
// POSIX the XDG download folder the desktop set up (user-dirs.dirs), else
// HOME/Downloads when that is a folder; FOLDERID_Downloads on Windows.
std::filesystem::path downloads_folder();

// Where programs keep the user's data and caches: XDG_DATA_HOME (else
// ~/.local/share) and XDG_CACHE_HOME (else ~/.cache) on POSIX; the local
// application-data folder named by LOCALAPPDATA for both on Windows (empty
// when that variable is not set).
std::filesystem::path user_data_folder();
std::filesystem::path user_cache_folder();

// Where programs keep the user's state that is not worth a backup (logs):
// XDG_STATE_HOME (else ~/.local/state) on POSIX; the local application-data
// folder on Windows, as for the data.
std::filesystem::path user_state_folder();

// The program's log folder: "<state>/<name>/logs" on POSIX (the program's
// short name, as a desktop names its files), "<state>\<identifier>\logs" on
// Windows (beside the webview's data, under the program's identifier).
// Empty when the state folder is unknown.
std::filesystem::path program_logs_folder(std::string_view identifier, std::string_view name);

// The process's current folder, or an empty path when it cannot be read.
std::filesystem::path current_folder();

}  // namespace brenwick::platform
