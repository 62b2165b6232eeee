/*
 * Builds a two-level certificate chain by running openssl three times: a self-signed authority, a
 * key with a signing request for the server, and the server certificate signed by that authority.
 * The steps depend on each other's files, so their order is fixed. Only three paths are returned;
 * the authority's key, the request and the extension file stay in the folder.
 */
#include "tests/unit/updater/support/tls_material.h"

#include <fstream>

#include "tests/unit/updater/support/commands.h"

namespace brenwick::test {

tls_material make_tls_material(const std::filesystem::path& folder) {
    const auto p = [&](const char* name) { return (folder / name).string(); };
    tls_material out{folder / "ca.pem", folder / "server.pem", folder / "server.key"};
    // "-nodes" leaves the key without a passphrase, so openssl does not stop to ask for one.
    run_or_throw({"openssl",
                  "req",
                  "-x509",
                  "-newkey",
                  "ec",
                  "-pkeyopt",
                  "ec_paramgen_curve:prime256v1",
                  "-nodes",
                  "-keyout",
                  p("ca.key"),
                  "-out",
                  out.ca_certificate.string(),
                  "-days",
                  "2",
                  "-subj",
                  "/CN=Brenwick Test CA",
                  "-addext",
                  "basicConstraints=critical,CA:TRUE",
                  "-addext",
                  "keyUsage=critical,keyCertSign,cRLSign"});
    run_or_throw({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                  "-nodes", "-keyout", out.server_key.string(), "-out", p("server.csr"), "-subj",
                  "/CN=localhost"});
    std::ofstream(folder / "server.ext") << "basicConstraints=CA:FALSE\n"
                                            "keyUsage=critical,digitalSignature\n"
                                            "extendedKeyUsage=serverAuth\n"
                                            "subjectAltName=DNS:localhost,IP:127.0.0.1\n";
    run_or_throw({"openssl", "x509", "-req", "-in", p("server.csr"), "-CA",
                  out.ca_certificate.string(), "-CAkey", p("ca.key"), "-CAcreateserial", "-out",
                  out.server_certificate.string(), "-days", "2", "-extfile", p("server.ext")});
    return out;
}

}  // namespace brenwick::test
