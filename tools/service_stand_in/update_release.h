// The signed fake installer the update manifest points at.
#pragma once

#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace brenwick::service {

struct update_release {
    std::string installer;          // bytes of brenwick-setup.exe, beginning with "MZ"
    std::string tampered;           // the same bytes with one byte changed
    std::string public_key_base64;  // Base64 of the minisign .pub file text

    // Base64 of the .minisig file text of the installer offered as
    // `version`, signed as a real release is ("brenwick VERSION
    // brenwick-setup.exe"): made on first use, then kept. Thread-safe.
    std::expected<std::string, std::string> signature_for(const std::string& version) const;

    std::filesystem::path installer_path;
    std::filesystem::path secret_key;
    struct signatures {
        std::mutex lock;
        std::map<std::string, std::string> by_version;
    };
    std::shared_ptr<signatures> made = std::make_shared<signatures>();
};

// Writes brenwick-setup.exe into `state_dir`, makes the state folder's
// minisign key (on first use) and writes the public key's Base64 to
// update-pubkey.txt, the value a demo build is configured with.
std::expected<update_release, std::string> prepare_update_release(
    const std::filesystem::path& state_dir);

}  // namespace brenwick::service
