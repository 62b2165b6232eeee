#include "shell/webview2/dialogs.h"

namespace brenwick::shell::webview2 {
namespace {

UINT icon_for(const dialog_request& request) {
    if (request.kind == dialog_kind::confirm)
        return MB_ICONQUESTION;
    if (request.kind == dialog_kind::ask && request.level == "warning")
        return MB_ICONWARNING;
    if (request.kind == dialog_kind::ask && request.level == "error")
        return MB_ICONERROR;
    return MB_ICONINFORMATION;
}

}  // namespace

result show_dialog(HWND owner, const dialog_request& request) {
    const UINT buttons = request.kind == dialog_kind::ask       ? MB_YESNO
                         : request.kind == dialog_kind::confirm ? MB_OKCANCEL
                                                                : MB_OK;
    const std::wstring text = platform::wide_from_utf8(request.text);
    const std::wstring title =
        platform::wide_from_utf8(request.title.empty() ? "브렌윅" : request.title);
    // Enter answers yes / OK: the first button is the default.
    const int answer =
        ::MessageBoxW(owner, text.c_str(), title.c_str(),
                      buttons | icon_for(request) | MB_DEFBUTTON1 | MB_SETFOREGROUND);
    if (request.kind == dialog_kind::message)
        return nullptr;
    return answer == IDYES || answer == IDOK;
}

void show_error(HWND owner, const std::string& text) {
    const std::wstring wide = platform::wide_from_utf8(text);
    ::MessageBoxW(owner, wide.c_str(), L"브렌윅",
                  MB_OK | MB_ICONERROR | (owner ? 0u : UINT{MB_SETFOREGROUND}));
}

}  // namespace brenwick::shell::webview2
