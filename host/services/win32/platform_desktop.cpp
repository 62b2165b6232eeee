// Windows: the desktop operations are the host's PowerShell scripts and
// explorer, whether or not a window shell is loaded.
#include "host/services/desktop.h"
#include "host/services/powershell_desktop.h"

namespace brenwick::services {

shell::desktop_operations& platform_desktop() {
    return powershell_desktop();
}

}  // namespace brenwick::services
