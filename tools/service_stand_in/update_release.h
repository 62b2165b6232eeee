// The signed fake installer the update manifest points at.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace brenwick::service {

struct update_release {
    std::string installer;          // bytes of brenwick-setup.exe, beginning with "MZ"
    std::string tampered;           // the same bytes with one byte changed
    std::string signature_base64;   // Base64 of the .minisig file text
    std::string public_key_base64;  // Base64 of the minisign .pub file text
};

// Writes brenwick-setup.exe into `state_dir`, signs it with the state
// folder's minisign key (made on first use) and writes the public key's
// Base64 to update-pubkey.txt, the value a demo build is configured with.
std::expected<update_release, std::string> prepare_update_release(
    const std::filesystem::path& state_dir);

}  // namespace brenwick::service
