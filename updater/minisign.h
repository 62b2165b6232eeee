// minisign signature verification (Ed25519, plain or BLAKE2b-512 pre-hashed).
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace brenwick::updater {

// Verifies `data` against `signature_base64` (standard Base64 of a minisign
// signature file) with `pubkey_base64` (standard Base64 of a minisign
// public-key file). Accepts the "Ed" (raw) and "ED" (pre-hashed) algorithms.
// Gives the signature's trusted comment, which the global signature covers.
// Fails with the Base64 decoder's text, "Invalid encoding in minisign data",
// "The signature was created with a different key than the one provided",
// "This signature algorithm is not supported by this implementation",
// "The signature verification failed", or the signature decoding text.
std::expected<std::string, std::string> verify_minisign(std::span<const std::uint8_t> data,
                                                        std::string_view pubkey_base64,
                                                        std::string_view signature_base64);

// True when `bytes` is well-formed UTF-8.
bool is_valid_utf8(std::span<const std::uint8_t> bytes);

}  // namespace brenwick::updater
