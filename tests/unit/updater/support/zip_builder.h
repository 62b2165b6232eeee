// Builds ZIP archives in memory for the installation tests (libzip).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brenwick::test {

struct zip_entry {
    std::string name;
    std::string content;
    bool symlink = false;  // a Unix symbolic link whose target is `content`
};

// The bytes of an archive holding `entries` in order.
std::vector<std::uint8_t> build_zip(const std::vector<zip_entry>& entries);

}  // namespace brenwick::test
