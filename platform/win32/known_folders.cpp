// Folders on Windows. The temporary folder comes from GetTempPath2W where
// kernel32 has it (Windows 11 and updated Windows 10): for a process running
// as SYSTEM it names the SystemTemp folder that only SYSTEM can open, and
// otherwise it gives what GetTempPathW gives (TMP, else TEMP, else the user's
// profile folder, else the Windows folder). The folder is looked up on every
// call, as the environment may change. The user's folders are shell known
// folders, which follow the user's own relocation of them (a Downloads
// folder moved to another drive, for example).
#include "platform/known_folders.h"

#include <shlobj.h>

#include "platform/utf8_path.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_handles.h"

namespace brenwick::platform {
namespace {

using get_temp_path_function = DWORD(WINAPI*)(DWORD, LPWSTR);

get_temp_path_function temp_path_function() {
    if (HMODULE kernel32 = ::GetModuleHandleW(L"kernel32.dll")) {
        // FARPROC goes through the generic function pointer type, which
        // converts to any other without a cast-function-type warning.
        if (FARPROC found = ::GetProcAddress(kernel32, "GetTempPath2W")) {
            return reinterpret_cast<get_temp_path_function>(reinterpret_cast<void (*)()>(found));
        }
    }
    return &::GetTempPathW;
}

// Without the trailing separator the system adds, like the other folders
// (a drive's root keeps it).
std::filesystem::path folder_path(std::wstring text) {
    std::filesystem::path folder(std::move(text));
    if (folder.has_relative_path() && !folder.has_filename())
        folder = folder.parent_path();
    return folder;
}

std::filesystem::path known_folder(REFKNOWNFOLDERID id) {
    // The text is ours to free even when the call fails.
    co_task_memory<wchar_t> text;
    if (FAILED(::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, text.out())) || !text)
        return {};
    return folder_path(text.get());
}

}  // namespace

std::filesystem::path temp_folder() {
    static const auto get_temp_path = temp_path_function();
    std::wstring text = wide_text_from_call(
        [](wchar_t* buffer, DWORD size) { return get_temp_path(size, buffer); });
    return text.empty() ? std::filesystem::path() : folder_path(std::move(text));
}

std::filesystem::path downloads_folder() {
    return known_folder(FOLDERID_Downloads);
}

// The webview's profile and the start-up cleanup both name the local
// application-data folder by the LOCALAPPDATA variable, as the shell hands
// it to the webview; empty when the variable is not set.
namespace {
std::filesystem::path local_app_data() {
    std::wstring text = wide_text_from_call([](wchar_t* buffer, DWORD size) {
        return ::GetEnvironmentVariableW(L"LOCALAPPDATA", buffer, size);
    });
    return text.empty() ? std::filesystem::path() : folder_path(std::move(text));
}
}  // namespace

std::filesystem::path user_data_folder() {
    return local_app_data();
}

std::filesystem::path user_cache_folder() {
    return local_app_data();
}

std::filesystem::path user_state_folder() {
    return local_app_data();
}

std::filesystem::path program_logs_folder(std::string_view identifier, std::string_view) {
    const auto state = user_state_folder();
    return state.empty() ? state : state / path_from_utf8(identifier) / "logs";
}

std::filesystem::path current_folder() {
    std::wstring text = wide_text_from_call(
        [](wchar_t* buffer, DWORD size) { return ::GetCurrentDirectoryW(size, buffer); });
    return text.empty() ? std::filesystem::path() : folder_path(std::move(text));
}

}  // namespace brenwick::platform
