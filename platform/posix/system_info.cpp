/*
 * Describes the host system in one line, the distribution's name from os-release followed by the
 * kernel's name, release and machine from uname, and still returns text when either source fails.
 */
#include "platform/system_info.h"

#include <sys/utsname.h>

#include <fstream>
#include <string_view>

namespace brenwick::platform {
namespace {

// PRETTY_NAME of os-release (/etc first, then /usr/lib, as the file's own
// rules say), without its quotes.
std::string distribution_name() {
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        // A file that cannot be opened fails the first getline, so the loop just moves on to the
        // next path.
        std::ifstream in(path);
        std::string line;
        while (std::getline(in, line)) {
            if (!line.starts_with("PRETTY_NAME="))
                continue;
            std::string_view value = std::string_view(line).substr(12);
            // The size check keeps a lone quote from matching itself as both ends; "Foo 1" in
            // quotes has 7 characters and keeps the middle 5.
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                value.back() == value.front()) {
                value = value.substr(1, value.size() - 2);
            }
            return std::string(value);
        }
    }
    return "unknown distribution";
}

}  // namespace

std::string operating_system_description() {
    std::string out = distribution_name();
    utsname names{};
    if (::uname(&names) == 0)
        out += std::string("; ") + names.sysname + " " + names.release + " " + names.machine;
    return out;
}

}  // namespace brenwick::platform
