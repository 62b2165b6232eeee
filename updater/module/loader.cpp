#include "updater/loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

namespace brenwick::updater {
namespace {

std::string module_path() {
    char exe[PATH_MAX] = {};
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string dir = n > 0 ? std::string(exe, static_cast<std::size_t>(n)) : std::string();
    return dir.substr(0, dir.rfind('/') + 1) + "brenwick-updater.so";
}

}  // namespace

std::expected<shell::updater_hooks, std::string> load_updater(updater_config config) {
    const std::string path = module_path();
    // The module stays loaded for the life of the process.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* why = ::dlerror();
        return std::unexpected("cannot load the updater " + path + ": " +
                               (why ? why : "unknown error"));
    }
    using create_fn = bool (*)(updater_config*, shell::updater_hooks*, std::string*);
    auto create = reinterpret_cast<create_fn>(::dlsym(module, "brenwick_updater_create"));
    if (!create)
        return std::unexpected("the updater " + path + " has no entry point");
    shell::updater_hooks hooks;
    std::string error;
    if (!create(&config, &hooks, &error))
        return std::unexpected(error);
    return hooks;
}

}  // namespace brenwick::updater
