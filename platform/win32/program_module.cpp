// Modules beside the program on Windows are DLLs loaded by full path, so
// the loader's own search (which includes the current folder and PATH)
// never picks the module itself. Its dependencies (the WebView2 loader DLL
// beside the shell module, for example) are looked up only in the module's
// own folder and in the system folder: LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR and
// LOAD_LIBRARY_SEARCH_SYSTEM32, which, unlike LOAD_WITH_ALTERED_SEARCH_PATH,
// leave the current folder and PATH out, where anyone could have put a DLL
// of the same name.
#include "platform/program_module.h"

#include <filesystem>

#include "common/os_error.h"
#include "platform/scheme_registration.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_handles.h"

namespace brenwick::platform {

void restrict_library_search() {
    // Present since Windows 8; the program's manifest requires Windows 10.
    (void)::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32 |
                                     LOAD_LIBRARY_SEARCH_APPLICATION_DIR);
    // Takes the current folder out of the search of loads that still use
    // the standard order (a library that asks for it by flag).
    (void)::SetDllDirectoryW(L"");
}

std::expected<void*, std::string> load_program_module(std::string_view file_name,
                                                      const char* entry) {
    auto program = current_program_path();
    if (!program)
        return std::unexpected("cannot find the program's folder: " + program.error());
    const std::filesystem::path path =
        std::filesystem::path(wide_from_utf8(*program)).parent_path() / wide_from_utf8(file_name);
    const std::string path_text = utf8_from_wide(path.native());
    unique_module module(::LoadLibraryExW(
        path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32));
    if (!module) {
        // Read before anything else can change the thread's last error.
        const std::string why = last_os_error_text();
        return std::unexpected("cannot load " + path_text + ": " + why);
    }
    const FARPROC address = ::GetProcAddress(module.get(), entry);
    if (!address)
        return std::unexpected(path_text + " has no entry point " + entry);
    // Loaded for the life of the process: what the entry point hands out
    // lives in the module.
    (void)module.release();
    return reinterpret_cast<void*>(address);
}

}  // namespace brenwick::platform
