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

}  // namespace brenwick::shell::webview2
