// The window procedure of the shell's windows: the webview follows the
// window's size, position and focus; the minimum size and the monitor's
// scale are the window's own; the launcher's window asks before it closes
// on a download; a destroyed window leaves the table.
#include "shell/webview2/webview2_shell.h"

namespace brenwick::shell::webview2 {

LRESULT CALLBACK webview2_shell::window_proc(HWND hwnd, UINT message, WPARAM wparam,
                                             LPARAM lparam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                            reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        return ::DefWindowProcW(hwnd, message, wparam, lparam);
    }
    auto* self = reinterpret_cast<webview2_shell*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    window_entry* entry = self ? self->entry(hwnd) : nullptr;
    switch (message) {
        case WM_SIZE:
            if (entry && entry->controller) {
                RECT bounds{};
                ::GetClientRect(hwnd, &bounds);
                (void)entry->controller->put_Bounds(bounds);
            }
            return 0;
        case WM_MOVE:
            if (entry && entry->controller)
                (void)entry->controller->NotifyParentWindowPositionChanged();
            break;
        case WM_SETFOCUS:
            if (entry && entry->controller)
                (void)entry->controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
            return 0;
        case WM_ACTIVATE:
            // Activated (by a click, Alt+Tab, or because the tool window or a
            // message box over it closed): the keyboard goes to the page, not
            // to the frame around it. The webview's windows are another
            // process's, so Windows does not give them the focus back itself.
            if (LOWORD(wparam) != WA_INACTIVE && HIWORD(wparam) == 0 && entry &&
                entry->controller) {
                (void)entry->controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
                return 0;
            }
            break;
        case WM_GETMINMAXINFO:
            if (entry && entry->min_size) {
                const UINT dpi = ::GetDpiForWindow(hwnd);
                RECT frame{0, 0, scaled(entry->min_size->width, dpi),
                           scaled(entry->min_size->height, dpi)};
                ::AdjustWindowRectExForDpi(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0, dpi);
                auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
                info->ptMinTrackSize.x = frame.right - frame.left;
                info->ptMinTrackSize.y = frame.bottom - frame.top;
                return 0;
            }
            break;
        case WM_DPICHANGED: {
            const auto* suggested = reinterpret_cast<const RECT*>(lparam);
            ::SetWindowPos(hwnd, nullptr, suggested->left, suggested->top,
                           suggested->right - suggested->left, suggested->bottom - suggested->top,
                           SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_CLOSE:
            // Held while the teacher is asked about a download that runs.
            if (self && entry && !self->may_close(*entry, wparam))
                return 0;
            break;
        case WM_DESTROY:
            if (self)
                self->on_destroyed(hwnd);
            return 0;
        default:
            break;
    }
    return ::DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace brenwick::shell::webview2
