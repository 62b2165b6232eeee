// Release functions for Win32 handles, for the generic handle<T, Release>.
// Each backend names the owners it needs from these, so every HANDLE, HKEY,
// HWND and window class goes through the same RAII wrapper.
//
// Functions that report failure with INVALID_HANDLE_VALUE (CreateFileW and
// kin) rather than null need that value turned into null before it is
// owned.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <objbase.h>
#include <windows.h>

#include <cstdint>
#include <type_traits>

#include "common/handle.h"

namespace brenwick::platform {

// Each is a function of ours around the system's, so that the handle's
// type names an address of this module rather than an imported one, and
// the system's result (nothing to do with it at release) is dropped here.
inline void close_handle(HANDLE value) {
    ::CloseHandle(value);
}

inline void close_key(HKEY value) {
    ::RegCloseKey(value);
}

// Only on the thread that created the window, as DestroyWindow requires.
inline void destroy_window(HWND value) {
    ::DestroyWindow(value);
}

// The module this code is linked into: a window class belongs to the
// module whose procedure it names.
inline HINSTANCE this_module() {
    static const char anchor = 0;
    HMODULE module = nullptr;
    ::GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(&anchor), &module);
    return module;
}

// Holds a registered class as its atom in MAKEINTATOM form; release once no
// window of the class is left.
inline void unregister_class(const wchar_t* atom) {
    ::UnregisterClassW(atom, this_module());
}

inline const wchar_t* class_atom_name(ATOM atom) {
    return reinterpret_cast<const wchar_t*>(static_cast<std::uintptr_t>(atom));
}

// Memory the system allocated for us: LocalAlloc (CommandLineToArgvW,
// FormatMessageW) or CoTaskMemAlloc (SHGetKnownFolderPath).
inline void local_free(void* memory) {
    ::LocalFree(memory);
}

inline void co_task_mem_free(void* memory) {
    ::CoTaskMemFree(memory);
}

inline void free_library(HMODULE module) {
    ::FreeLibrary(module);
}

// An attribute list that was initialized in memory from HeapAlloc on the
// process heap.
inline void delete_attribute_list(LPPROC_THREAD_ATTRIBUTE_LIST list) {
    ::DeleteProcThreadAttributeList(list);
    ::HeapFree(::GetProcessHeap(), 0, list);
}

using unique_handle = handle<void, close_handle>;
using unique_key = handle<HKEY__, close_key>;
using unique_window = handle<HWND__, destroy_window>;
using unique_window_class = handle<const wchar_t, unregister_class>;
using unique_module = handle<std::remove_pointer_t<HMODULE>, free_library>;
// Memory from LocalAlloc (FormatMessageW, CommandLineToArgvW, the security
// descriptor functions), and from CoTaskMemAlloc (SHGetKnownFolderPath).
template <typename T>
using local_memory = handle<T, local_free>;
template <typename T>
using co_task_memory = handle<T, co_task_mem_free>;
using unique_attribute_list =
    handle<std::remove_pointer_t<LPPROC_THREAD_ATTRIBUTE_LIST>, delete_attribute_list>;

// A handle from a call that reports failure with INVALID_HANDLE_VALUE, owned
// (null when the call failed).
inline unique_handle owned_file_handle(HANDLE value) {
    return unique_handle(value == INVALID_HANDLE_VALUE ? nullptr : value);
}

}  // namespace brenwick::platform
