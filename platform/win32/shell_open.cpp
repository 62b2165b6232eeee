// The desktop's "open" action on Windows is ShellExecuteW: it starts a
// program, or the program associated with a document, as Explorer would
// (including the elevation prompt an installer's manifest asks for). The
// arguments reach it as one parameter text, joined by single spaces as they
// are; a caller whose arguments hold spaces quotes them itself.
//
// Shell extensions that ShellExecuteW may run are COM objects, so the call
// runs inside an apartment: the calling thread's own, or one made for the
// call.
#include "platform/shell_open.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <objbase.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "common/os_error.h"
#include "platform/win32/wide_text.h"

namespace brenwick::platform {
namespace {

// Joins the calling thread to a single-threaded apartment for its life,
// unless the thread is in one (of either kind) already.
class com_apartment {
public:
    com_apartment()
        : m_joined(SUCCEEDED(
              ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
    com_apartment(const com_apartment&) = delete;
    com_apartment& operator=(const com_apartment&) = delete;
    ~com_apartment() {
        if (m_joined)
            ::CoUninitialize();
    }

private:
    bool m_joined;
};

// The Windows error behind a failed ShellExecuteW: the thread's last error
// when the call set one, else the error its return value stands for (the
// SE_ERR_ values below 32 that are not Windows error codes themselves).
DWORD shell_execute_error(INT_PTR result) {
    if (const DWORD last = ::GetLastError(); last != ERROR_SUCCESS)
        return last;
    switch (result) {
        case 0:
            return ERROR_OUTOFMEMORY;
        case SE_ERR_SHARE:
            return ERROR_SHARING_VIOLATION;
        case SE_ERR_ASSOCINCOMPLETE:
        case SE_ERR_NOASSOC:
            return ERROR_NO_ASSOCIATION;
        case SE_ERR_DDETIMEOUT:
        case SE_ERR_DDEFAIL:
        case SE_ERR_DDEBUSY:
            return ERROR_DDE_FAIL;
        case SE_ERR_DLLNOTFOUND:
            return ERROR_DLL_NOT_FOUND;
        default:
            return static_cast<DWORD>(result);
    }
}

}  // namespace

std::expected<void, std::string> shell_open(const std::filesystem::path& program,
                                            const std::vector<std::string>& args) {
    std::string parameters;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i > 0)
            parameters += ' ';
        parameters += args[i];
    }
    const std::wstring wide_parameters = wide_from_utf8(parameters);
    const com_apartment apartment;
    ::SetLastError(ERROR_SUCCESS);
    const HINSTANCE result = ::ShellExecuteW(
        nullptr, L"open", program.c_str(),
        wide_parameters.empty() ? nullptr : wide_parameters.c_str(), nullptr, SW_SHOWNORMAL);
    // Only the value's size means anything: above 32 is success.
    const auto code = reinterpret_cast<INT_PTR>(result);
    if (code > 32)
        return {};
    const auto error = static_cast<int>(shell_execute_error(code));
    return std::unexpected("could not start \"" + utf8_from_wide(program.native()) +
                           "\": " + os_error_text(error));
}

std::expected<void, std::string> open_document(const std::filesystem::path& path) {
    return shell_open(path, {});
}

}  // namespace brenwick::platform
