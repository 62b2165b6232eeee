// Modules that ship beside the program and are loaded at run time.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace brenwick::platform {

// Called first thing in the process, before any library is loaded: on
// Windows every later library load (the system's delay-loaded ones and
// those of libraries we load) looks only in the system folder and the
// program's own folder, never in the current folder or PATH, where another
// account may have put a DLL of the same name. Nothing on POSIX, where the
// dynamic loader never looks in the current folder.
void restrict_library_search();

// Loads `file_name` from the program's own folder (never from a path the
// environment names) and returns the address of its exported `entry`. The
// module stays loaded for the life of the process.
std::expected<void*, std::string> load_program_module(std::string_view file_name,
                                                      const char* entry);

// Why one of our own modules cannot be used.
struct module_error {
    // The module is there but of another build than the program (an
    // interrupted or mixed installation): reinstalling mends it.
    bool other_build = false;
    std::string text;
};

// As load_program_module, for a module of ours: before `entry` is looked up
// its build (the exported brenwick_module_build, see
// BRENWICK_MODULE_BUILD_ENTRY) must be the program's own. Fails with
// other_build and "<path> is of build B, the program of build P" (or "...
// names no build") when it is not.
std::expected<void*, module_error> load_own_module(std::string_view file_name, const char* entry);

}  // namespace brenwick::platform
