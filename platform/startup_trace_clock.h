// The start-up trace's clock, one backend per platform.
#pragma once

namespace brenwick::platform {

// Milliseconds since the operating system started this process.
double milliseconds_since_process_start();

}  // namespace brenwick::platform
