/*
 * Builds the TLS files with OpenSSL and writes them as PEM. Control runs from
 * prepare_certificates: a stored authority is loaded, or a new one made and written, and it then
 * signs a leaf that is made on each call. Helpers report failure as false or null, and the make
 * functions turn that into text with openssl_failure, which reads OpenSSL's per-thread error
 * queue. That queue is the state the steps share, so leftovers from an expected failure have to be
 * cleared before the next step.
 */
#include "certificates.h"

#include <fcntl.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>

namespace brenwick::service {
namespace {

// The release function is a template argument, so the deleter holds no state and each OpenSSL type
// gets its matching free function at compile time.
template <typename T, void (*release)(T*)>
struct openssl_deleter {
    void operator()(T* p) const { release(p); }
};
template <typename T, void (*release)(T*)>
using openssl_ptr = std::unique_ptr<T, openssl_deleter<T, release>>;

using key_ptr = openssl_ptr<EVP_PKEY, EVP_PKEY_free>;
using cert_ptr = openssl_ptr<X509, X509_free>;
using bio_ptr = openssl_ptr<BIO, BIO_free_all>;

constexpr long k_day = 24L * 60 * 60;

// Takes the oldest queued error, usually the root cause, then empties the queue so that a later
// failure does not report this one's leftovers. When OpenSSL queued nothing, as after a failed
// open(), the text is the step alone.
std::string openssl_failure(const std::string& step) {
    std::string text = step;
    if (unsigned long code = ERR_get_error(); code != 0) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        text += ": ";
        text += buffer;
    }
    ERR_clear_error();
    return text;
}

key_ptr make_key() {
    return key_ptr(EVP_EC_gen("P-256"));
}

// Opens `path` for writing with the given mode, replacing an older file, so a
// private key never exists with wider permissions even for a moment.
bio_ptr open_for_write(const std::filesystem::path& path, mode_t mode) {
    ::unlink(path.c_str());
    // O_EXCL makes the open fail if something has reappeared at the path since the unlink. The
    // umask can only remove bits from the mode given here, so fchmod then sets it exactly: under
    // umask 077, 0644 would otherwise end up as 0600.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
        return nullptr;
    }
    ::fchmod(fd, mode);
    // BIO_CLOSE hands the descriptor to the BIO, so releasing the bio_ptr also closes the file.
    return bio_ptr(BIO_new_fd(fd, BIO_CLOSE));
}

bool write_key(const std::filesystem::path& path, EVP_PKEY* key) {
    bio_ptr out = open_for_write(path, 0600);
    // No cipher and no passphrase: the key is stored as plain PEM, and the file mode is what
    // restricts reading it.
    return out && PEM_write_bio_PrivateKey(out.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
}

bool write_cert(const std::filesystem::path& path, X509* cert) {
    bio_ptr out = open_for_write(path, 0644);
    return out && PEM_write_bio_X509(out.get(), cert);
}

// Builds the extension from OpenSSL's configuration syntax. The context supplies the certificates
// that values such as "hash" and "keyid" are computed from, so the subject's public key must be
// set before this is called. X509_add_ext stores a copy, which is why `ext` still frees its own.
bool add_extension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    openssl_ptr<X509_EXTENSION, X509_EXTENSION_free> ext(
        X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
    return ext && X509_add_ext(cert, ext.get(), -1);
}

bool set_random_serial(X509* cert) {
    openssl_ptr<BIGNUM, BN_free> serial(BN_new());
    // 127 random bits keep the serial positive and unique per certificate.
    return serial && BN_rand(serial.get(), 127, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) &&
           BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert));
}

// A certificate with subject `common_name`, the given key and validity;
// issuer fields and extensions are the caller's.
cert_ptr new_certificate(EVP_PKEY* key, const char* common_name, long valid_seconds) {
    cert_ptr cert(X509_new());
    // Version numbers are encoded from zero, so 2 means X.509 v3, which extensions require.
    // Validity starts an hour in the past to tolerate a client whose clock runs slightly behind.
    if (!cert || !X509_set_version(cert.get(), 2) || !set_random_serial(cert.get()) ||
        !X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60L * 60) ||
        !X509_gmtime_adj(X509_getm_notAfter(cert.get()), valid_seconds) ||
        !X509_set_pubkey(cert.get(), key)) {
        return nullptr;
    }
    // This pointer belongs to the certificate; adding entries edits its subject in place, and it
    // must not be freed.
    X509_NAME* name = X509_get_subject_name(cert.get());
    const auto* cn = reinterpret_cast<const unsigned char*>(common_name);
    if (!X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                                    reinterpret_cast<const unsigned char*>("Brenwick tests"), -1,
                                    -1, 0) ||
        !X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, cn, -1, -1, 0)) {
        return nullptr;
    }
    return cert;
}

struct authority {
    key_ptr key;
    cert_ptr cert;
};

std::expected<authority, std::string> make_authority(const certificate_files& files) {
    authority ca{make_key(), nullptr};
    if (!ca.key) {
        return std::unexpected(openssl_failure("making the authority key"));
    }
    ca.cert = new_certificate(ca.key.get(), "Brenwick service stand-in CA", 3650 * k_day);
    // Self-signed: issuer and subject are the same name, and the certificate is its own issuer for
    // the extensions. Signing comes last because the signature covers all the fields set before
    // it.
    if (!ca.cert || !X509_set_issuer_name(ca.cert.get(), X509_get_subject_name(ca.cert.get())) ||
        !add_extension(ca.cert.get(), ca.cert.get(), NID_basic_constraints, "critical,CA:TRUE") ||
        !add_extension(ca.cert.get(), ca.cert.get(), NID_key_usage,
                       "critical,keyCertSign,cRLSign") ||
        !add_extension(ca.cert.get(), ca.cert.get(), NID_subject_key_identifier, "hash") ||
        !X509_sign(ca.cert.get(), ca.key.get(), EVP_sha256())) {
        return std::unexpected(openssl_failure("making the authority certificate"));
    }
    // If writing stops between the two files, the new key is left beside an old or absent
    // certificate; load_authority rejects that pair at the next start and a new one is made.
    if (!write_key(files.ca_key, ca.key.get()) || !write_cert(files.ca_cert, ca.cert.get())) {
        return std::unexpected(openssl_failure("writing " + files.ca_cert.string()));
    }
    return ca;
}

// The stored authority, or nothing when it is missing, damaged, not a CA or
// about to expire; the caller then makes a new one.
std::optional<authority> load_authority(const certificate_files& files) {
    authority ca;
    // A file that cannot be opened or parsed leaves its member null, which the check below treats
    // as having no authority.
    if (FILE* f = std::fopen(files.ca_cert.c_str(), "r")) {
        ca.cert.reset(PEM_read_X509(f, nullptr, nullptr, nullptr));
        std::fclose(f);
    }
    if (FILE* f = std::fopen(files.ca_key.c_str(), "r")) {
        ca.key.reset(PEM_read_PrivateKey(f, nullptr, nullptr, nullptr));
        std::fclose(f);
    }
    // A damaged file is an expected case here, so its errors are dropped rather than left to show
    // up in a later message.
    ERR_clear_error();
    if (!ca.cert || !ca.key || X509_check_private_key(ca.cert.get(), ca.key.get()) != 1 ||
        X509_check_ca(ca.cert.get()) == 0) {
        return std::nullopt;
    }
    time_t tomorrow = time(nullptr) + k_day;
    // X509_cmp_time gives -1 for earlier or equal, 1 for later and 0 for an unreadable time. The
    // two comparisons therefore also reject an unreadable date, besides an end within a day and a
    // start still in the future.
    if (X509_cmp_time(X509_get0_notAfter(ca.cert.get()), &tomorrow) <= 0 ||
        X509_cmp_current_time(X509_get0_notBefore(ca.cert.get())) >= 0) {
        return std::nullopt;
    }
    return ca;
}

// Only borrows the authority, for its subject name, key identifier and signing key. The leaf's own
// key is new on each call.
std::expected<void, std::string> make_leaf(const certificate_files& files, const authority& ca) {
    key_ptr key = make_key();
    if (!key) {
        return std::unexpected(openssl_failure("making the server key"));
    }
    cert_ptr cert = new_certificate(key.get(), "localhost", 30 * k_day);
    X509* leaf = cert.get();
    // `leaf` is null when creation failed, so the test of `cert` must stay first. The issuer name
    // has to equal the authority's subject for clients to build the chain, and "keyid:always"
    // fails unless the authority carries a subject key identifier, which make_authority adds.
    if (!cert || !X509_set_issuer_name(leaf, X509_get_subject_name(ca.cert.get())) ||
        !add_extension(leaf, ca.cert.get(), NID_basic_constraints, "critical,CA:FALSE") ||
        !add_extension(leaf, ca.cert.get(), NID_key_usage, "critical,digitalSignature") ||
        !add_extension(leaf, ca.cert.get(), NID_ext_key_usage, "serverAuth") ||
        !add_extension(leaf, ca.cert.get(), NID_subject_alt_name,
                       "DNS:localhost,IP:127.0.0.1,IP:::1") ||
        !add_extension(leaf, ca.cert.get(), NID_authority_key_identifier, "keyid:always") ||
        !X509_sign(leaf, ca.key.get(), EVP_sha256())) {
        return std::unexpected(openssl_failure("making the server certificate"));
    }
    if (!write_key(files.server_key, key.get()) || !write_cert(files.server_cert, leaf)) {
        return std::unexpected(openssl_failure("writing " + files.server_cert.string()));
    }
    return {};
}

}  // namespace

std::expected<certificate_files, std::string> prepare_certificates(
    const std::filesystem::path& state_dir) {
    // Filled by position, so the order must follow the fields of certificate_files.
    certificate_files files{state_dir / "ca.pem", state_dir / "ca-key.pem",
                            state_dir / "server.pem", state_dir / "server-key.pem"};
    std::optional<authority> ca = load_authority(files);
    if (!ca) {
        auto made = make_authority(files);
        if (!made) {
            return std::unexpected(made.error());
        }
        // Moved because an authority owns its key and certificate through unique pointers and
        // cannot be copied.
        ca = std::move(*made);
    }
    // Runs for a reused authority as well, replacing the server files of an earlier start.
    if (auto leaf = make_leaf(files, *ca); !leaf) {
        return std::unexpected(leaf.error());
    }
    return files;
}

}  // namespace brenwick::service
