// Modules that ship beside the program and are loaded at run time.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace brenwick::platform {

// Loads `file_name` from the program's own folder (never from a path the
// environment names) and returns the address of its exported `entry`. The
// module stays loaded for the life of the process.
std::expected<void*, std::string> load_program_module(std::string_view file_name,
                                                      const char* entry);

}  // namespace brenwick::platform
