// Routes of the HTTPS fixture for an update release: files that the client
// under test put into the fixture's folder, signed on request with a
// minisign key of the fixture's, for the Windows updater tests.
#pragma once

#include <filesystem>

#include "tests/unit/updater/support/https_server.h"

namespace brenwick::fixture {

// Makes two minisign keys in `folder`/keys ("release" and "foreign") and adds
//   /file?name=N               the bytes of `folder`/files/N
//   /drip-once/N               as /files/N, but the first request for N
//                              drips 4 bytes every 200 ms
//   /sign?name=N&key=K         Base64 of the minisign signature file of
//                              `folder`/files/N made with key K
//   /pubkey?key=K              Base64 of key K's public-key file
// A name is one plain file name (letters, digits, ".", "-", "_"); anything
// else, and a missing file or key, is a 404.
void add_release_routes(test::https_server& server, const std::filesystem::path& folder);

}  // namespace brenwick::fixture
