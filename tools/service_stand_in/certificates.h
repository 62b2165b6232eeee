// The stand-in's TLS material: a throwaway certificate authority kept in the
// state folder, and a leaf certificate for the loopback names made afresh at
// every start.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace brenwick::service {

struct certificate_files {
    std::filesystem::path ca_cert;      // ca.pem: the authority a client trusts
    std::filesystem::path ca_key;       // ca-key.pem, mode 0600
    std::filesystem::path server_cert;  // server.pem: the leaf certificate alone
    std::filesystem::path server_key;   // server-key.pem, mode 0600
};

// Reuses ca.pem + ca-key.pem from `state_dir` when they load, match, are a
// certificate authority and stay valid for at least another day; otherwise
// makes a new pair. Then makes a new leaf key and certificate for "localhost",
// 127.0.0.1 and ::1, signed by the authority. Fails with a text naming the
// step that failed.
std::expected<certificate_files, std::string> prepare_certificates(
    const std::filesystem::path& state_dir);

}  // namespace brenwick::service
