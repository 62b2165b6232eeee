#include "platform/known_folders.h"

#include <glib.h>

#include <system_error>

#include "platform/private_folder.h"

namespace brenwick::platform {

std::filesystem::path temp_folder() {
    // Never a place other local users can reach: an empty path, which every
    // caller refuses, rather than a fall back to the shared /tmp.
    auto folder = private_temp_folder();
    return folder ? *folder : std::filesystem::path();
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

std::filesystem::path user_state_folder() {
    return g_get_user_state_dir();
}

std::filesystem::path program_logs_folder(std::string_view, std::string_view name) {
    const auto state = user_state_folder();
    return state.empty() ? state : state / std::filesystem::path(name) / "logs";
}

}  // namespace brenwick::platform
