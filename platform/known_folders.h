// Folders the operating system names for the user.
#pragma once

#include <filesystem>

namespace brenwick::platform {

// The user's temporary folder, looked up afresh on every call: TMPDIR, else
// /tmp on POSIX; GetTempPath2W or GetTempPathW on Windows.
std::filesystem::path temp_folder();

// The process's current folder, or an empty path when it cannot be read.
std::filesystem::path current_folder();

}  // namespace brenwick::platform
