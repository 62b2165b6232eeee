#include "platform/startup_trace_clock.h"

#include <time.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace brenwick::platform {
namespace {

double boot_clock_ms() {
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The process's start in milliseconds of the boot clock: field 22 of
// /proc/self/stat, in clock ticks since boot (after the command's name,
// which may hold blanks and parentheses, so counted from its last ")").
double process_start_ms() {
    std::ifstream in("/proc/self/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = stat.rfind(')');
    if (close == std::string::npos)
        return boot_clock_ms();
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    // Fields 3 to 21, then the start time.
    for (int i = 3; i <= 21 && fields >> field; ++i) {
    }
    unsigned long long ticks = 0;
    if (!(fields >> ticks))
        return boot_clock_ms();
    return static_cast<double>(ticks) * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

}  // namespace

double milliseconds_since_process_start() {
    static const double start = process_start_ms();
    return boot_clock_ms() - start;
}

}  // namespace brenwick::platform
