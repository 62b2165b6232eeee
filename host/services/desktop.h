// Which desktop operations the commands use: the ones of the loaded window
// shell where it offers them (GTK on Linux: clipboard, native folder
// chooser, print dialog, default folder handler), else the host's own
// PowerShell scripts and explorer (Windows). Nothing here runs a dialog.
#pragma once

#include "shell/shell.h"

namespace brenwick::services {

// The operations the commands use now: those set by use_desktop, else the
// loaded shell's, else the platform's own (the PowerShell scripts on
// Windows; on any other platform an implementation that fails every call
// with "no desktop session", as there is no desktop without the shell).
shell::desktop_operations& current_desktop();

// Makes the commands use `operations` from now on (for tests); null goes
// back to the choice above. `operations` must outlive its use.
void use_desktop(shell::desktop_operations* operations);

// The platform's own operations, used when the loaded shell offers none:
// the PowerShell scripts on Windows (win32/), on POSIX one that fails every
// call (posix/). One file per platform; the build takes that platform's.
shell::desktop_operations& platform_desktop();

}  // namespace brenwick::services
