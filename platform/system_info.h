// What a diagnosis tells about the machine.
#pragma once

#include <string>

namespace brenwick::platform {

// The operating system in one line: on Linux the distribution's name from
// os-release and the kernel's release and machine ("Debian GNU/Linux 12
// (bookworm); Linux 6.1.0-28-amd64 x86_64"); on Windows its product name,
// display version and build ("Windows 10 Pro 22H2; build 19045.5247"),
// with Wine's version when it runs under Wine.
std::string operating_system_description();

}  // namespace brenwick::platform
