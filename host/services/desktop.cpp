#include "host/services/desktop.h"

namespace brenwick::services {

shell::desktop_operations& desktop_of(shell::window_shell& loaded) {
    if (auto* own = loaded.desktop())
        return *own;
    return platform_desktop();
}

}  // namespace brenwick::services
