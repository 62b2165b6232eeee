// Which desktop operations the commands use: the ones of the loaded window
// shell where it offers them (GTK on Linux: clipboard, native folder
// chooser, print dialog, default folder handler), else the host's own
// PowerShell scripts and explorer (Windows). The program chooses once, when
// the shell is loaded, and hands the choice to the dispatcher, which passes
// it to each command. Nothing here runs a dialog.
#pragma once

#include "shell/shell.h"

namespace brenwick::services {

// The operations the commands use with `loaded`: the shell's own where it
// offers them, else the platform's.
shell::desktop_operations& desktop_of(shell::window_shell& loaded);

// The platform's own operations, used when the loaded shell offers none:
// the PowerShell scripts on Windows (win32/), on POSIX one that fails every
// call with "no desktop session", as there is no desktop without the shell
// (posix/). One file per platform; the build takes that platform's.
shell::desktop_operations& platform_desktop();

}  // namespace brenwick::services
