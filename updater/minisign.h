// minisign signature verification (Ed25519, plain or BLAKE2b-512 pre-hashed).
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace brenwick::updater {

// The BLAKE2b-512 digest a pre-hashed ("ED") signature signs.
using minisign_digest = std::array<std::uint8_t, 64>;

// The BLAKE2b-512 digest of a file fed to it in pieces, for a pre-hashed
// signature's check of a file that arrives piece by piece. Its digest is
// that of the pieces joined, however they were split.
class minisign_prehash {
public:
    minisign_prehash();
    ~minisign_prehash();
    minisign_prehash(const minisign_prehash&) = delete;
    minisign_prehash& operator=(const minisign_prehash&) = delete;

    // Adds the next piece of the file.
    void update(std::span<const std::uint8_t> piece);

    // The digest of every piece added; call once, after the last.
    minisign_digest finish();

private:
    struct state;
    std::unique_ptr<state> m_state;
};

// True when `signature_base64` is a minisign signature of the pre-hashed
// ("ED") algorithm, whose check needs only the file's digest; false for
// anything else, which verify_minisign then reads from the file's bytes
// (or refuses with its own text).
bool is_prehashed_signature(std::string_view signature_base64);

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

// As above, with `digest` the minisign_prehash digest of `data` computed
// beforehand: a pre-hashed signature is checked against it without reading
// `data` again; a raw ("Ed") signature still signs `data` itself, which is
// then read. Same results and texts as the form above.
std::expected<std::string, std::string> verify_minisign(std::span<const std::uint8_t> data,
                                                        const minisign_digest& digest,
                                                        std::string_view pubkey_base64,
                                                        std::string_view signature_base64);

// True when `bytes` is well-formed UTF-8.
bool is_valid_utf8(std::span<const std::uint8_t> bytes);

}  // namespace brenwick::updater
