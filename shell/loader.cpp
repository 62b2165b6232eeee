#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "shell/shell.h"

namespace brenwick::shell {
namespace {

// The module sits beside the program. Nothing from the environment may
// choose another: the module enforces the page's policy and capability.
std::string module_path() {
    char exe[PATH_MAX] = {};
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string dir = n > 0 ? std::string(exe, static_cast<std::size_t>(n)) : std::string();
    dir = dir.substr(0, dir.rfind('/') + 1);
    return dir + "brenwick-shell-gtk.so";
}

}  // namespace

std::filesystem::path webview_http_cache(const std::filesystem::path& profile_cache_dir) {
    // WebKitGTK keeps its HTTP cache in "WebKitCache" inside the cache folder.
    return profile_cache_dir / "WebKitCache";
}

std::expected<std::unique_ptr<window_shell>, std::string> load_shell(shell_options options) {
    const std::string path = module_path();
    // The module stays loaded for the life of the process.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* why = ::dlerror();
        return std::unexpected("cannot load the window shell " + path + ": " +
                               (why ? why : "unknown error"));
    }
    using create_fn = window_shell* (*)(shell_options*);
    auto create = reinterpret_cast<create_fn>(::dlsym(module, "brenwick_shell_create"));
    if (!create)
        return std::unexpected("the window shell " + path + " has no entry point");
    return std::unique_ptr<window_shell>(create(&options));
}

}  // namespace brenwick::shell
