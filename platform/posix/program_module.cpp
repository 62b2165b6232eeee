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
    // Lazily: the libraries a module brings in (all of WebKit and GTK for the
    // window's) bind each function at its first call, as in a program the
    // system starts; binding all of them here held the first window up.
    // Our modules themselves are linked to bind as they load
    // (brenwick_module_binds_at_load), so one that lacks a symbol still
    // fails here, naming it, instead of at its first call.
    void* module = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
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
