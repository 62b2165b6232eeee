// The host's standard output, which carries its log lines. On Windows the
// program belongs to the GUI subsystem: standard output exists only when the
// starter redirected it, and writes to a missing one are dropped.
#pragma once

#include <string_view>

namespace brenwick::platform {

// Called once at the start of `main`: a standard output that was closed or
// whose reader went away must never end the process (POSIX: SIGPIPE is
// ignored), and bytes reach it unchanged (Windows: no line-feed
// translation). On Windows it also turns off the system's critical-error
// dialog boxes ("insert a disk"), so such a failure comes back as an error.
void prepare_standard_streams();

// For a run that answers on the command line (--version, --help,
// --diagnose): on Windows, when the program has no standard output of its
// own but was started from a console (a command prompt), its output goes
// to that console. Nothing on POSIX, where the standard output is the
// starter's anyway.
void attach_parent_console();

// Writes all of `bytes` to standard output; false when it could not (no
// standard output, a closed pipe, a full disk).
bool write_standard_output(std::string_view bytes);

}  // namespace brenwick::platform
