/*
 * Measures how long the process has been running, as the current system time less the creation
 * time Windows keeps for it.
 */
#include "platform/startup_trace_clock.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace brenwick::platform {
namespace {

// Joins the two 32-bit halves into one count; 25,000 units give 2.5 ms.
double as_ms(const FILETIME& time) {
    ULARGE_INTEGER value;
    value.LowPart = time.dwLowDateTime;
    value.HighPart = time.dwHighDateTime;
    return static_cast<double>(value.QuadPart) / 10000.0;  // 100 ns units
}

}  // namespace

double milliseconds_since_process_start() {
    // Read on the first call and kept.
    static const double start = [] {
        FILETIME created{};
        FILETIME ended{};
        FILETIME kernel{};
        FILETIME user{};
        ::GetProcessTimes(::GetCurrentProcess(), &created, &ended, &kernel, &user);
        return as_ms(created);
    }();
    FILETIME now{};
    ::GetSystemTimePreciseAsFileTime(&now);
    return as_ms(now) - start;
}

}  // namespace brenwick::platform
