// The shell's top-level windows themselves: where a new one goes and how
// large it is on its monitor, bringing one forward, and full screen.
#include <shellscalingapi.h>

#include <algorithm>

#include "common/os_error.h"
#include "platform/utf8_path.h"
#include "platform/win32/win32_handles.h"
#include "shell/webview2/webview2_shell.h"

namespace brenwick::shell::webview2 {
namespace {

void restore_if_minimized(HWND hwnd) {
    if (::IsIconic(hwnd))
        ::ShowWindow(hwnd, SW_RESTORE);
}

}  // namespace

std::expected<std::unique_ptr<window_record>, std::string> webview2_shell::make_window(
    const window_setup& setup, bool) {
    auto made = std::make_unique<window_entry>();
    made->url = setup.url;
    made->min_size = setup.min_size;

    // A window opened from the launcher goes on the launcher's monitor, at
    // that monitor's scale, and fits its work area; the launcher itself
    // starts on the primary monitor.
    const auto* launcher = entry(k_main_window);
    const HMONITOR monitor = launcher
                                 ? ::MonitorFromWindow(launcher->hwnd, MONITOR_DEFAULTTONEAREST)
                                 : ::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    ::GetMonitorInfoW(monitor, &info);
    const RECT work = info.rcWork;
    UINT dpi = 0;
    UINT unused_dpi = 0;
    if (FAILED(::GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpi, &unused_dpi)) || dpi == 0)
        dpi = ::GetDpiForSystem();
    // The inner size is in logical pixels; the outer rectangle adds the frame.
    const DWORD style = WS_OVERLAPPEDWINDOW;
    RECT frame{0, 0, scaled(setup.size.width, dpi), scaled(setup.size.height, dpi)};
    ::AdjustWindowRectExForDpi(&frame, style, FALSE, 0, dpi);
    const int width = std::min<int>(frame.right - frame.left, work.right - work.left);
    const int height = std::min<int>(frame.bottom - frame.top, work.bottom - work.top);
    int x = CW_USEDEFAULT;
    int y = CW_USEDEFAULT;
    if (setup.centered || launcher) {
        x = work.left + std::max(0L, (work.right - work.left - width) / 2);
        y = work.top + std::max(0L, (work.bottom - work.top - height) / 2);
    }
    const std::wstring title = platform::wide_from_utf8(setup.title);
    made->hwnd = ::CreateWindowExW(0, k_window_class, title.c_str(), style, x, y, width, height,
                                   nullptr, nullptr, platform::this_module(), this);
    if (!made->hwnd)
        return std::unexpected("CreateWindowExW failed: " + last_os_error_text());
    return made;
}

void webview2_shell::show_window(window_record& window, const window_setup& setup) {
    auto& shown = as_entry(window);
    // Restoring a maximized window gives the centred size above.
    ::ShowWindow(shown.hwnd, setup.maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
    ::UpdateWindow(shown.hwnd);
    ::SetForegroundWindow(shown.hwnd);
    create_controller(shown);
}

void webview2_shell::close_native(window_record& window) {
    ::PostMessageW(as_entry(window).hwnd, WM_CLOSE, 0, 0);
}

void webview2_shell::focus_native(window_record& window) {
    restore_if_minimized(as_entry(window).hwnd);
    ::SetForegroundWindow(as_entry(window).hwnd);
}

void webview2_shell::unminimize_native(window_record& window) {
    restore_if_minimized(as_entry(window).hwnd);
}

void webview2_shell::apply_fullscreen(window_record& window, bool on) {
    auto& shown = as_entry(window);
    if (shown.fullscreen == on)
        return;
    const HWND hwnd = shown.hwnd;
    if (on) {
        // Borderless over the whole monitor, taskbar included.
        shown.placement_before_fullscreen.length = sizeof(WINDOWPLACEMENT);
        ::GetWindowPlacement(hwnd, &shown.placement_before_fullscreen);
        shown.style_before_fullscreen = ::GetWindowLongPtrW(hwnd, GWL_STYLE);
        // A maximized window is held to the work area: restored first, it
        // can cover the taskbar; leaving full screen maximizes it again.
        if (::IsZoomed(hwnd))
            ::ShowWindow(hwnd, SW_RESTORE);
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        ::GetMonitorInfoW(::MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &monitor);
        ::SetWindowLongPtrW(hwnd, GWL_STYLE,
                            shown.style_before_fullscreen & ~LONG_PTR{WS_OVERLAPPEDWINDOW});
        ::SetWindowPos(hwnd, HWND_TOP, monitor.rcMonitor.left, monitor.rcMonitor.top,
                       monitor.rcMonitor.right - monitor.rcMonitor.left,
                       monitor.rcMonitor.bottom - monitor.rcMonitor.top,
                       SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
    } else {
        ::SetWindowLongPtrW(hwnd, GWL_STYLE, shown.style_before_fullscreen);
        ::SetWindowPlacement(hwnd, &shown.placement_before_fullscreen);
        ::SetWindowPos(
            hwnd, nullptr, 0, 0, 0, 0,
            SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
    }
    shown.fullscreen = on;
}

}  // namespace brenwick::shell::webview2
