// GLib answers where the XDG folders are (the environment, user-dirs.dirs),
// as for every other program on the desktop. It is loaded at the first
// question rather than linked (common/posix/system_library.h): a later
// launch asks none. In the running instance GTK has loaded it already.
#include "platform/known_folders.h"

#include <glib.h>

#include <optional>
#include <system_error>

#include "common/posix/system_library.h"
#include "platform/private_folder.h"

namespace brenwick::platform {
namespace {

struct glib_folders {
    decltype(::g_get_user_special_dir)* user_special_dir;
    decltype(::g_get_home_dir)* home_dir;
    decltype(::g_get_user_data_dir)* user_data_dir;
    decltype(::g_get_user_cache_dir)* user_cache_dir;
    decltype(::g_get_user_state_dir)* user_state_dir;
};

std::optional<glib_folders> load_glib() {
    void* library = posix::open_system_library("libglib-2.0.so.0");
    if (!library)
        return std::nullopt;
    glib_folders found{
        posix::library_function<decltype(::g_get_user_special_dir)>(library,
                                                                    "g_get_user_special_dir"),
        posix::library_function<decltype(::g_get_home_dir)>(library, "g_get_home_dir"),
        posix::library_function<decltype(::g_get_user_data_dir)>(library, "g_get_user_data_dir"),
        posix::library_function<decltype(::g_get_user_cache_dir)>(library, "g_get_user_cache_dir"),
        posix::library_function<decltype(::g_get_user_state_dir)>(library, "g_get_user_state_dir")};
    if (!found.user_special_dir || !found.home_dir || !found.user_data_dir ||
        !found.user_cache_dir || !found.user_state_dir)
        return std::nullopt;
    return found;
}

// GLib's folder functions; null where GLib cannot be loaded, and then every
// folder is unknown (an empty path, which callers refuse).
const glib_folders* glib() {
    static const std::optional<glib_folders> functions = load_glib();
    return functions ? &*functions : nullptr;
}

// `answer` of GLib's, or an empty path without GLib or an answer.
template <typename Answer>
std::filesystem::path glib_folder(Answer answer) {
    const glib_folders* functions = glib();
    const char* folder = functions ? answer(*functions) : nullptr;
    return folder ? std::filesystem::path(folder) : std::filesystem::path();
}

}  // namespace

std::filesystem::path temp_folder() {
    // Never a place other local users can reach: an empty path, which every
    // caller refuses, rather than a fall back to the shared /tmp.
    auto folder = private_temp_folder();
    return folder ? *folder : std::filesystem::path();
}

std::filesystem::path downloads_folder() {
    // GLib reads the XDG user folders (user-dirs.dirs) once per process.
    auto downloads = glib_folder(
        [](const glib_folders& f) { return f.user_special_dir(G_USER_DIRECTORY_DOWNLOAD); });
    if (!downloads.empty()) {
        return downloads;
    }
    if (auto home = glib_folder([](const glib_folders& f) { return f.home_dir(); });
        !home.empty()) {
        std::error_code ec;
        auto folder = home / "Downloads";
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
    return glib_folder([](const glib_folders& f) { return f.user_data_dir(); });
}

std::filesystem::path user_cache_folder() {
    return glib_folder([](const glib_folders& f) { return f.user_cache_dir(); });
}

std::filesystem::path user_state_folder() {
    return glib_folder([](const glib_folders& f) { return f.user_state_dir(); });
}

std::filesystem::path program_logs_folder(std::string_view, std::string_view name) {
    const auto state = user_state_folder();
    return state.empty() ? state : state / std::filesystem::path(name) / "logs";
}

}  // namespace brenwick::platform
