// The desktop operations as Windows does them: short PowerShell scripts
// (Windows Forms clipboard and folder browser, the photo printing wizard,
// the Windows Runtime clipboard and a WPF message box) and explorer.
#pragma once

#include "shell/shell.h"

namespace brenwick::services {

// The one PowerShell-based implementation. A failure to start PowerShell or
// explorer is the launcher's text ("program not found", an OS error).
shell::desktop_operations& powershell_desktop();

}  // namespace brenwick::services
