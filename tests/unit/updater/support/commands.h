// Running the outside tools the tests stand on (openssl, minisign).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace brenwick::test {

// Runs `argv` (searched on PATH) with standard input from /dev/null and
// output discarded; returns its exit status (-1 when it could not run).
int run_command(const std::vector<std::string>& argv);

// Runs `argv` like `run_command` and throws when it fails.
void run_or_throw(const std::vector<std::string>& argv);

// A minisign key pair without a password, made by `minisign -G -W`.
struct minisign_keys {
    std::filesystem::path public_key;
    std::filesystem::path secret_key;
};
minisign_keys make_minisign_keys(const std::filesystem::path& folder, const std::string& name);

// Signs `file` with `minisign -S` (pre-hashed, or legacy with `legacy`)
// and the trusted comment `comment`; returns the signature file's path.
std::filesystem::path minisign_sign(const minisign_keys& keys, const std::filesystem::path& file,
                                    bool legacy, const std::string& comment = "update for tests");

// Standard Base64 of a file's content, as the manifest and the
// configuration carry key and signature files.
std::string base64_of_file(const std::filesystem::path& path);

}  // namespace brenwick::test
