#include "platform/program_module.h"

#include "common/build_identity.h"

namespace brenwick::platform {

std::expected<void*, module_error> load_own_module(std::string_view file_name, const char* entry) {
    // The build's entry first: nothing else of a module of another build is
    // called, since what it would be handed has another layout there.
    auto build = load_program_module(file_name, "brenwick_module_build");
    if (!build) {
        // A module that loads but names no build is of another build too
        // (one made before modules named theirs).
        const bool loaded = build.error().find(" has no entry point ") != std::string::npos;
        return std::unexpected(module_error{
            loaded, loaded ? build.error().substr(0, build.error().find(" has no entry point ")) +
                                 " names no build, the program is of build " +
                                 std::string(build_identity())
                           : build.error()});
    }
    const std::string_view found = reinterpret_cast<const char* (*)()>(*build)();
    if (found != build_identity()) {
        return std::unexpected(
            module_error{true, std::string(file_name) + " is of build " + std::string(found) +
                                   ", the program of build " + std::string(build_identity())});
    }
    auto address = load_program_module(file_name, entry);
    if (!address)
        return std::unexpected(module_error{false, address.error()});
    return *address;
}

}  // namespace brenwick::platform
