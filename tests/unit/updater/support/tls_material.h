// A certificate authority and a server certificate for 127.0.0.1 and
// localhost, made with the openssl command into a folder at test time.
#pragma once

#include <filesystem>

namespace brenwick::test {

struct tls_material {
    std::filesystem::path ca_certificate;
    std::filesystem::path server_certificate;
    std::filesystem::path server_key;
};

// Makes a fresh authority and a server certificate signed by it in `folder`.
tls_material make_tls_material(const std::filesystem::path& folder);

}  // namespace brenwick::test
