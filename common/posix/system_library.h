// A system library reached at first use instead of linked: a process that
// never calls into it never maps it. A later launch only hands its link to
// the running instance and exits, and GLib's or ICU's loading (mapping,
// relocation, their own initialisers) would be most of its time; the
// running instance has usually mapped them already (GTK and WebKit link
// both), and then the lookup finds the copy in place.
#pragma once

#include <dlfcn.h>

namespace brenwick::posix {

// The library by its soname, searched as the dynamic linker searches for a
// linked one; null when it cannot be loaded. It stays loaded for the life of
// the process: functions found in it may be called from any thread until
// exit.
inline void* open_system_library(const char* soname) {
    return ::dlopen(soname, RTLD_LAZY | RTLD_LOCAL);
}

// `name` in `library` as a pointer to the function type `Function` (take it
// from the library's own declaration, decltype(::name), so the two cannot
// differ); null when missing.
template <typename Function>
Function* library_function(void* library, const char* name) {
    return reinterpret_cast<Function*>(::dlsym(library, name));
}

}  // namespace brenwick::posix
