// What a crash leaves behind for support.
#pragma once

#include <cstddef>
#include <filesystem>

namespace brenwick::platform {

// From now on, an unhandled exception in any thread of the process (an
// access violation, a C++ exception nobody caught) writes a minidump into
// `folder` ("crash-YYYYMMDD-HHMMSS-PID.dmp", through dbghelp.dll from the
// system folder) and ends the process with the exception's code. Of the
// dumps already there only the newest `keep` are kept. Windows only: on
// POSIX nothing is installed, and a crash is noticed at the next start by
// the run record (host/run_record.h).
void record_crashes(const std::filesystem::path& folder, std::size_t keep);

}  // namespace brenwick::platform
