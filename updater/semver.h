// Semantic versions (major.minor.patch[-pre][+build]) and their precedence.
#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace brenwick::updater {

struct semver {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre;    // dot-separated pre-release identifiers
    std::vector<std::string> build;  // dot-separated build metadata identifiers
};

// Parses a strict semantic version (no leading "v", no leading zeros in
// numbers and numeric pre-release identifiers). Fails with a text naming the
// part that could not be read.
std::expected<semver, std::string> parse_semver(std::string_view text);

// Precedence: numbers first; a pre-release is lower than the same version
// without one; build metadata decides only between otherwise equal versions
// (none before some, then identifier by identifier).
std::strong_ordering compare_semver(const semver& a, const semver& b);

// The canonical text, for example "1.0.2-beta.1+build.5".
std::string to_string(const semver& version);

}  // namespace brenwick::updater
