#include "platform/known_folders.h"

#include <glib.h>

#include <cstdlib>
#include <system_error>

namespace brenwick::platform {

std::filesystem::path temp_folder() {
    // TMPDIR is taken as it stands, like Windows takes TMP: a folder that is
    // missing shows up later as a write failure rather than as a silent
    // switch to another folder.
    const char* tmpdir = std::getenv("TMPDIR");
    return tmpdir != nullptr && *tmpdir != '\0' ? std::filesystem::path(tmpdir)
                                                : std::filesystem::path("/tmp");
}

std::filesystem::path downloads_folder() {
    // GLib reads the XDG user folders (user-dirs.dirs) once per process.
    if (const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) {
        return downloads;
    }
    if (const char* home = g_get_home_dir()) {
        std::error_code ec;
        auto folder = std::filesystem::path(home) / "Downloads";
        if (std::filesystem::is_directory(folder, ec)) {
            return folder;
        }
    }
    return {};
}

std::filesystem::path current_folder() {
    std::error_code ec;
    auto folder = std::filesystem::current_path(ec);
    return ec ? std::filesystem::path() : folder;
}

std::filesystem::path user_data_folder() {
    return g_get_user_data_dir();
}

std::filesystem::path user_cache_folder() {
    return g_get_user_cache_dir();
}

}  // namespace brenwick::platform
