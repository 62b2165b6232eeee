// Random bytes from the operating system's generator, for secrets such as
// the bridge's per-process token.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace brenwick::platform {

// Fills `out` from the system's cryptographic generator (getrandom on
// Linux, BCryptGenRandom on Windows). Fails with the system's text.
std::expected<void, std::string> fill_random(std::span<std::uint8_t> out);

}  // namespace brenwick::platform
