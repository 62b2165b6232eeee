// Release functors for Win32 handles, for the generic handle<T, Release>.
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

struct close_handle {
    void operator()(HANDLE value) const { ::CloseHandle(value); }
};

struct close_key {
    void operator()(HKEY value) const { ::RegCloseKey(value); }
};

// Only on the thread that created the window, as DestroyWindow requires.
struct destroy_window {
    void operator()(HWND value) const { ::DestroyWindow(value); }
};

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
struct unregister_class {
    void operator()(const wchar_t* atom) const { ::UnregisterClassW(atom, this_module()); }
};

inline const wchar_t* class_atom_name(ATOM atom) {
    return reinterpret_cast<const wchar_t*>(static_cast<std::uintptr_t>(atom));
}

// Memory the system allocated for us: LocalAlloc (CommandLineToArgvW,
// FormatMessageW) or CoTaskMemAlloc (SHGetKnownFolderPath).
struct local_free {
    void operator()(void* memory) const { ::LocalFree(memory); }
};

struct co_task_mem_free {
    void operator()(void* memory) const { ::CoTaskMemFree(memory); }
};

struct free_library {
    void operator()(HMODULE module) const { ::FreeLibrary(module); }
};

// An attribute list that was initialized in memory from HeapAlloc on the
// process heap.
struct delete_attribute_list {
    void operator()(LPPROC_THREAD_ATTRIBUTE_LIST list) const {
        ::DeleteProcThreadAttributeList(list);
        ::HeapFree(::GetProcessHeap(), 0, list);
    }
};

using unique_handle = handle<void, close_handle>;
using unique_key = handle<HKEY__, close_key>;
using unique_window = handle<HWND__, destroy_window>;
using unique_window_class = handle<const wchar_t, unregister_class>;
using unique_module = handle<std::remove_pointer_t<HMODULE>, free_library>;
using unique_attribute_list =
    handle<std::remove_pointer_t<LPPROC_THREAD_ATTRIBUTE_LIST>, delete_attribute_list>;

// A handle from a call that reports failure with INVALID_HANDLE_VALUE, owned
// (null when the call failed).
inline unique_handle owned_file_handle(HANDLE value) {
    return unique_handle(value == INVALID_HANDLE_VALUE ? nullptr : value);
}

}  // namespace brenwick::platform
