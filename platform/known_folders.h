// Folders the operating system names for the user.
#pragma once

#include <filesystem>

namespace brenwick::platform {

// The user's temporary folder, looked up afresh on every call: TMPDIR, else
// /tmp on POSIX; GetTempPath2W or GetTempPathW on Windows.
std::filesystem::path temp_folder();

// The user's Downloads folder, or an empty path when there is none: on
// POSIX the XDG download folder the desktop set up (user-dirs.dirs), else
// HOME/Downloads when that is a folder; FOLDERID_Downloads on Windows.
std::filesystem::path downloads_folder();

// The process's current folder, or an empty path when it cannot be read.
std::filesystem::path current_folder();

}  // namespace brenwick::platform
