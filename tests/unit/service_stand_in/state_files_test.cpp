/*
 * Checks what a local service keeps on disk, namely its certificates and its usage log, together
 * with the base64 helper. The folder-based tests run the real functions against a temporary folder
 * of their own and judge them mostly by the files left there. Certificates are read back and
 * verified through OpenSSL, so a wrong signature, host name or file mode fails the test even when
 * every call reported success.
 */
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "certificates.h"
#include "signing.h"
#include "usage_records.h"

namespace brenwick::service {
namespace {

namespace fs = std::filesystem;

class state_folder : public testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        m_dir = fs::temp_directory_path() / ("service-test-" + std::to_string(random()));
        fs::create_directories(m_dir);
    }
    // gtest calls this after a failed ASSERT too, so a broken test leaves no folder behind.
    void TearDown() override { fs::remove_all(m_dir); }

    fs::path m_dir;
};

struct x509_closer {
    void operator()(X509* cert) const { X509_free(cert); }
};
using x509_ptr = std::unique_ptr<X509, x509_closer>;

// Gives null both when the file cannot be opened and when it holds no PEM certificate, so callers
// assert on the pointer first.
x509_ptr load_cert(const fs::path& path) {
    FILE* f = std::fopen(path.c_str(), "r");
    if (f == nullptr) {
        return nullptr;
    }
    x509_ptr cert(PEM_read_X509(f, nullptr, nullptr, nullptr));
    std::fclose(f);
    return cert;
}

// The leaf must verify against the authority for the names the launcher
// connects to, or the demo shows TLS errors instead of the catalogue.
bool verifies_for(X509* leaf, X509* ca) {
    // The store holds this one authority and no system roots, so success means the chain ends at
    // ca. Host names play no part here; the test checks them on the leaf itself.
    X509_STORE* store = X509_STORE_new();
    X509_STORE_add_cert(store, ca);
    X509_STORE_CTX* ctx = X509_STORE_CTX_new();
    X509_STORE_CTX_init(ctx, store, leaf, nullptr);
    bool ok = X509_verify_cert(ctx) == 1;
    X509_STORE_CTX_free(ctx);
    X509_STORE_free(store);
    return ok;
}

TEST_F(state_folder, leaf_verifies_for_loopback_names_and_authority_is_reused) {
    auto first = prepare_certificates(m_dir);
    ASSERT_TRUE(first.has_value()) << first.error();
    // Both texts are taken before the second call, which works in the same folder and may
    // overwrite these files.
    auto ca_text = read_file(first->ca_cert).value();
    auto leaf_text = read_file(first->server_cert).value();

    auto second = prepare_certificates(m_dir);
    ASSERT_TRUE(second.has_value()) << second.error();
    EXPECT_EQ(read_file(second->ca_cert).value(), ca_text) << "authority kept";
    EXPECT_NE(read_file(second->server_cert).value(), leaf_text) << "leaf made afresh";

    x509_ptr ca = load_cert(second->ca_cert);
    x509_ptr leaf = load_cert(second->server_cert);
    ASSERT_TRUE(ca && leaf);
    EXPECT_TRUE(verifies_for(leaf.get(), ca.get()));
    EXPECT_EQ(X509_check_host(leaf.get(), "localhost", 0, 0, nullptr), 1);
    EXPECT_EQ(X509_check_ip_asc(leaf.get(), "127.0.0.1", 0), 1);
    EXPECT_EQ(X509_check_ip_asc(leaf.get(), "::1", 0), 1);
    // X509_check_host gives 0 for a mismatch and a negative value for an error, hence "not 1".
    EXPECT_NE(X509_check_host(leaf.get(), "example.com", 0, 0, nullptr), 1);

    for (const auto& key : {second->ca_key, second->server_key}) {
        struct stat info {};
        ASSERT_EQ(::stat(key.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600U) << key;
    }
}

TEST_F(state_folder, damaged_authority_is_replaced) {
    ASSERT_TRUE(prepare_certificates(m_dir).has_value());
    // The temporary stream closes at the end of the statement, so the damage is on disk before the
    // next call.
    std::ofstream(m_dir / "ca.pem") << "not a certificate\n";
    auto again = prepare_certificates(m_dir);
    ASSERT_TRUE(again.has_value()) << again.error();
    x509_ptr ca = load_cert(again->ca_cert);
    x509_ptr leaf = load_cert(again->server_cert);
    ASSERT_TRUE(ca && leaf);
    EXPECT_TRUE(verifies_for(leaf.get(), ca.get()));
}

TEST_F(state_folder, usage_records_keep_objects_and_log_them) {
    usage_records records(m_dir / "usage.log");
    auto now = std::chrono::sys_days{std::chrono::year{2026} / 12 / 16};
    struct body_case {
        const char* body;
        bool accepted;
    };
    // Valid JSON is not enough: "[1,2]" parses but is no object. Missing fields are accepted, as
    // the last body shows.
    const body_case cases[] = {
        {R"({"memNo":"1","memName":"김","toolId":"a","toolName":"A"})", true},
        {"not json", false},
        {"[1,2]", false},
        {R"({"memNo":"2"})", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(records.add(c.body, now).has_value(), c.accepted) << c.body;
    }
    auto all = records.all();
    ASSERT_EQ(all.size(), 2U);
    EXPECT_EQ(all[0]["memName"], "김");
    EXPECT_EQ(all[1]["receivedAt"], "2026-12-16T00:00:00Z");

    std::ifstream log(m_dir / "usage.log");
    int lines = 0;
    for (std::string line; std::getline(log, line);) {
        ++lines;
    }
    // One line for each accepted body; the two refused ones leave no trace.
    EXPECT_EQ(lines, 2);
    records.clear();
    EXPECT_TRUE(records.all().empty());
}

TEST(base64_encode, standard_alphabet_with_padding) {
    EXPECT_EQ(base64_encode(""), "");
    EXPECT_EQ(base64_encode("f"), "Zg==");
    EXPECT_EQ(base64_encode("fo"), "Zm8=");
    EXPECT_EQ(base64_encode("foo"), "Zm9v");
    // The bits 11111011 11111111 split into 62, 63 and a padded 60, giving "+", "/" and "8", the
    // two symbols that differ in the URL alphabet included.
    EXPECT_EQ(base64_encode("\xfb\xff"), "+/8=");
}

}  // namespace
}  // namespace brenwick::service
