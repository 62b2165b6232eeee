// trust_root.exe [--remove] CA.pem
//
// Adds a certificate authority (a PEM file, such as the HTTPS fixture's
// ca.pem) to the current user's Root store, as a Windows test or demo set-up
// does so that WinHTTP, which trusts only the system's stores, accepts the
// fixture's server. --remove takes it out again. On Windows itself adding
// to the user's Root store asks the user to confirm; under Wine it does not.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <wincrypt.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include "common/handle.h"
#include "common/os_error.h"
#include "platform/command_line.h"
#include "platform/utf8_path.h"

namespace {

void close_store(void* store) {
    ::CertCloseStore(store, 0);
}
void free_certificate(const CERT_CONTEXT* certificate) {
    ::CertFreeCertificateContext(certificate);
}
using store_handle = brenwick::handle<void, close_store>;
using certificate_handle = brenwick::handle<const CERT_CONTEXT, free_certificate>;

int fail(const std::string& what) {
    std::cerr << "trust_root: " << what << ": "
              << brenwick::os_error_text(static_cast<int>(::GetLastError())) << '\n';
    return 1;
}

// The DER bytes of the first certificate in a PEM file.
std::vector<BYTE> read_certificate(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string pem{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    DWORD size = 0;
    if (pem.empty() ||
        !::CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()),
                                CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr)) {
        return {};
    }
    std::vector<BYTE> der(size);
    ::CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                           der.data(), &size, nullptr, nullptr);
    der.resize(size);
    return der;
}

int change_root_store(const std::filesystem::path& file, bool remove) {
    const auto der = read_certificate(file);
    if (der.empty()) {
        std::cerr << "trust_root: no PEM certificate in \""
                  << brenwick::platform::utf8_from_path(file) << "\"\n";
        return 1;
    }
    store_handle store(
        ::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root"));
    if (!store) {
        return fail("cannot open the user's Root store");
    }
    certificate_handle certificate(::CertCreateCertificateContext(X509_ASN_ENCODING, der.data(),
                                                                  static_cast<DWORD>(der.size())));
    if (!certificate) {
        return fail("cannot read the certificate");
    }
    if (!remove) {
        return ::CertAddCertificateContextToStore(store.get(), certificate.get(),
                                                  CERT_STORE_ADD_REPLACE_EXISTING, nullptr)
                   ? 0
                   : fail("cannot add the certificate to the user's Root store");
    }
    // Deleting frees the context it is given, whether it succeeds or not.
    const CERT_CONTEXT* found = ::CertFindCertificateInStore(
        store.get(), X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, certificate.get(), nullptr);
    if (found && !::CertDeleteCertificateFromStore(found)) {
        return fail("cannot remove the certificate from the user's Root store");
    }
    // Wine writes a deletion back to the registry only on a commit (its
    // store outlives the close while the deleted context is referenced).
    ::CertControlStore(store.get(), 0, CERT_STORE_CTRL_COMMIT, nullptr);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const auto args = brenwick::platform::command_line_arguments(argc, argv);
    const bool remove = args.size() == 3 && args[1] == "--remove";
    if (args.size() != (remove ? 3u : 2u)) {
        std::cerr << "usage: trust_root.exe [--remove] CA.pem\n";
        return 2;
    }
    return change_root_store(brenwick::platform::path_from_utf8(args.back()), remove);
}
