/*
 * Loads a module from the program's own folder and hands back the address of one entry point.
 * Success leaves the module open, so that address stays valid.
 */
#include "platform/program_module.h"

#include <dlfcn.h>

#include <filesystem>

#include "platform/scheme_registration.h"

namespace brenwick::platform {

void restrict_library_search() {}

std::expected<void*, std::string> load_program_module(std::string_view file_name,
                                                      const char* entry) {
    auto program = current_program_path();
    if (!program)
        return std::unexpected("cannot find the program's folder: " + program.error());
    const std::string path = (std::filesystem::path(*program).parent_path() / file_name).string();
    // RTLD_NOW makes unresolved functions fail here and not at their first call; RTLD_LOCAL keeps
    // the module's symbols out of later lookups.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* why = ::dlerror();
        return std::unexpected("cannot load " + path + ": " + (why ? why : "unknown error"));
    }
    void* address = ::dlsym(module, entry);
    if (!address)
        return std::unexpected(path + " has no entry point " + entry);
    return address;
}

}  // namespace brenwick::platform
