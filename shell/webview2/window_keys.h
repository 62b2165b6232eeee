// The keys that belong to the window while the page has the focus. The
// runtime sees every key the page gets and, on several of its versions,
// keeps Alt+F4 (close) and Alt+Space (the window menu) from the window
// itself, so a teacher on the keyboard alone could not close the launcher
// or reach its window menu. Alt+Tab never reaches a program: Windows
// switches itself.
//
// Release builds also keep the browser's own keys (reload, print, find,
// save, history, zoom, developer tools, back and forward) from the page:
// the webview's settings remove them, and several shipped runtimes have
// still let some through (F5, Ctrl+R), so the key handler takes them as a
// second line. Editing and movement keys stay the page's.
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

// The modifier keys held with a key.
struct key_modifiers {
    bool control = false;
    bool shift = false;
    bool alt = false;
};

// True when the browser acts on `virtual_key` pressed with `held` itself:
// a browser key, not one for editing or moving in the page.
bool is_browser_key(UINT virtual_key, key_modifiers held);

// What the key handler does with a key reported as pressed in the page.
struct key_answer {
    bool handled = false;                   // kept from the runtime and the page
    std::optional<window_command> command;  // then carried out by the window
};

// The answer for `virtual_key` (an event of `kind`, with `held`): the
// window's keys act on the window, and with `lock_browser_keys` (release
// builds) the browser's keys are kept from the runtime; anything else is
// left to the page.
key_answer answer_key(COREWEBVIEW2_KEY_EVENT_KIND kind, UINT virtual_key, key_modifiers held,
                      bool lock_browser_keys);

// The modifiers held now on this thread's keyboard, for a key of `kind`
// (a system key is one pressed with Alt).
key_modifiers modifiers_held(COREWEBVIEW2_KEY_EVENT_KIND kind);

}  // namespace brenwick::shell::webview2
