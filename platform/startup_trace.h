// A view of the program's own start-up. With BRENWICK_TRACE_STARTUP=1 in
// the environment, each phase the program passes writes one line to
// standard error:
//
//   startup-trace 182.4 ms shell module loaded
//
// the time counted from the process's start as the operating system
// recorded it (Linux: /proc/self/stat, in clock ticks, usually 10 ms;
// Windows: GetProcessTimes, in 100 ns), read with a monotonic clock's
// precision from there on. Every module reads the same origin, so the
// lines of the program and of its modules line up. Without the variable a
// phase costs one load of a flag.
#pragma once

#include <string_view>

namespace brenwick::platform {

// Whether BRENWICK_TRACE_STARTUP=1 asked for the trace.
bool startup_trace_enabled();

// Writes the phase's line when the trace is on.
void trace_startup(std::string_view phase);

}  // namespace brenwick::platform
