#include "shell/webview2/window_keys.h"

namespace brenwick::shell::webview2 {

std::optional<window_command> window_command_for(COREWEBVIEW2_KEY_EVENT_KIND kind,
                                                 UINT virtual_key) {
    // With Alt held, Windows sends keys as system keys; only their press
    // acts, as DefWindowProc's own handling of them does.
    if (kind != COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN)
        return std::nullopt;
    switch (virtual_key) {
        case VK_F4:
            return window_command{SC_CLOSE, 0};
        case VK_SPACE:
            // The window menu, as DefWindowProc opens it for Alt+Space.
            return window_command{SC_KEYMENU, VK_SPACE};
        default:
            return std::nullopt;
    }
}

bool is_browser_key(UINT virtual_key, key_modifiers held) {
    switch (virtual_key) {
        // With any modifiers: reload (Shift and Ctrl reload harder), find
        // again, the developer tools, and the keyboards' browser keys.
        case VK_F5:
        case VK_F3:
        case VK_F12:
        case VK_BROWSER_BACK:
        case VK_BROWSER_FORWARD:
        case VK_BROWSER_REFRESH:
        case VK_BROWSER_STOP:
        case VK_BROWSER_SEARCH:
        case VK_BROWSER_FAVORITES:
        case VK_BROWSER_HOME:
            return true;
        // Alt+Left and Alt+Right walk the history; Ctrl+Left and
        // Ctrl+Right move by words and stay.
        case VK_LEFT:
        case VK_RIGHT:
            return held.alt && !held.control;
        default:
            break;
    }
    // AltGr is Ctrl+Alt: the characters it types are the page's.
    if (!held.control || held.alt)
        return false;
    switch (virtual_key) {
        case 'R':  // reload
        case 'P':  // print
        case 'F':  // find
        case 'G':  // find next and previous
        case 'S':  // save the page
        case 'H':  // history
        case 'J':  // downloads; with Shift the developer tools' console
        case 'U':  // the page's source
        case VK_OEM_PLUS:
        case VK_ADD:
        case VK_OEM_MINUS:
        case VK_SUBTRACT:
        case '0':
        case VK_NUMPAD0:  // zoom in, out and back
            return true;
        case 'I':  // the developer tools
        case 'C':  // their element picker; without Shift Ctrl+C copies
            return held.shift;
        default:
            return false;
    }
}

key_answer answer_key(COREWEBVIEW2_KEY_EVENT_KIND kind, UINT virtual_key, key_modifiers held,
                      bool lock_browser_keys) {
    if (const auto command = window_command_for(kind, virtual_key))
        return {true, command};
    // The runtime acts on a key's press; its release does nothing.
    const bool press = kind == COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN ||
                       kind == COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN;
    if (lock_browser_keys && press && is_browser_key(virtual_key, held))
        return {true, std::nullopt};
    return {};
}

key_modifiers modifiers_held(COREWEBVIEW2_KEY_EVENT_KIND kind) {
    const bool system = kind == COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN ||
                        kind == COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_UP;
    return {::GetKeyState(VK_CONTROL) < 0, ::GetKeyState(VK_SHIFT) < 0,
            system || ::GetKeyState(VK_MENU) < 0};
}

}  // namespace brenwick::shell::webview2
