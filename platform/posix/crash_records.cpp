#include "platform/crash_records.h"

namespace brenwick::platform {

// A crash ends the process with its signal; the desktop's own crash
// reporter (systemd-coredump, apport), where one is installed, keeps the
// core, and the next start notices the run that did not end.
void record_crashes(const std::filesystem::path&, std::size_t) {}

}  // namespace brenwick::platform
