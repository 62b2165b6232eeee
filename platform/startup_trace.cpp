#include "platform/startup_trace.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/startup_trace_clock.h"

namespace brenwick::platform {
bool startup_trace_enabled() {
    static const bool on = [] {
        const char* value = std::getenv("BRENWICK_TRACE_STARTUP");
        return value && std::string_view(value) == "1";
    }();
    return on;
}

void trace_startup(std::string_view phase) {
    if (!startup_trace_enabled())
        return;
    char time[32];
    std::snprintf(time, sizeof time, "%.1f", milliseconds_since_process_start());
    // One write, so lines of several threads never mix.
    const std::string line =
        "startup-trace " + std::string(time) + " ms " + std::string(phase) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace brenwick::platform
