// The keys that belong to the window while the page has the focus. The
// runtime sees every key the page gets and, on several of its versions,
// keeps Alt+F4 (close) and Alt+Space (the window menu) from the window
// itself, so a teacher on the keyboard alone could not close the launcher
// or reach its window menu. Alt+Tab never reaches a program: Windows
// switches itself.
#pragma once

#include <windows.h>

#include <optional>

#include "shell/webview2/com.h"

namespace brenwick::shell::webview2 {

// The window command (WM_SYSCOMMAND's wparam and lparam) for a key the
// runtime reports as pressed in the page, or none for a key that is the
// page's.
struct window_command {
    WPARAM command = 0;
    LPARAM argument = 0;
};

std::optional<window_command> window_command_for(COREWEBVIEW2_KEY_EVENT_KIND kind,
                                                 UINT virtual_key);

}  // namespace brenwick::shell::webview2
