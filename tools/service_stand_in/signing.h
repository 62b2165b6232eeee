// Minisign signatures for the stand-in's fake installer, made with the
// `minisign` command so that the launcher's verifier is checked against the
// reference tool rather than against our own code.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace brenwick::service {

struct minisign_key {
    std::filesystem::path public_key;  // minisign.pub
    std::filesystem::path secret_key;  // minisign.key, unencrypted, mode 0600
};

// Reuses minisign.pub + minisign.key in `state_dir` when both exist, else
// makes a new unencrypted key pair with `minisign -G -W`.
std::expected<minisign_key, std::string> ensure_minisign_key(
    const std::filesystem::path& state_dir);

// Signs `file` into `file` + ".minisig" with the given trusted comment and
// returns the signature file's text.
std::expected<std::string, std::string> sign_file(const minisign_key& key,
                                                  const std::filesystem::path& file,
                                                  const std::string& trusted_comment);

// Standard Base64 with padding.
std::string base64_encode(std::string_view bytes);

// The whole content of a file.
std::expected<std::string, std::string> read_file(const std::filesystem::path& path);

}  // namespace brenwick::service
