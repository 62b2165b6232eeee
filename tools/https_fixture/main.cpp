// brenwick-https-fixture FOLDER
//
// An HTTPS server on 127.0.0.1 for HTTP clients that cannot host one
// themselves (the Windows tests under Wine, which have no OpenSSL). It makes
// a throwaway certificate authority and a certificate for 127.0.0.1 and
// localhost in FOLDER (ca.pem, server.pem, server.key), and a second,
// untrusted set in FOLDER/untrusted for a second server, and runs a plain
// http server as the target of a redirect from https. It then prints the
// two base addresses ("https://localhost:PORT", trusted first) on standard
// output, writes them to FOLDER/address and FOLDER/untrusted_address, and
// serves the routes of routes.h (and, on the trusted server, those of
// release_routes.h) until its standard input closes.
//
// The addresses name localhost rather than 127.0.0.1 (where the servers
// listen): Wine's certificate check matches DNS names only, not the IP
// address the certificate also names.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <thread>

#include "tests/unit/updater/support/tls_material.h"
#include "tools/https_fixture/release_routes.h"
#include "tools/https_fixture/routes.h"

namespace {

namespace fs = std::filesystem;

// Written under another name first, so a reader never sees half a file.
void write_address(const fs::path& file, const std::string& address) {
    const fs::path partial = fs::path(file) += ".partial";
    std::ofstream(partial) << address << '\n';
    fs::rename(partial, file);
}

// The plain http server that redirects from https point to.
class plain_server {
public:
    plain_server() {
        brenwick::fixture::add_plain_routes(m_server);
        m_port = m_server.bind_to_any_port("127.0.0.1");
        if (m_port <= 0) {
            throw std::runtime_error("the plain http server could not bind");
        }
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~plain_server() {
        m_server.stop();
        m_thread.join();
    }
    plain_server(const plain_server&) = delete;
    plain_server& operator=(const plain_server&) = delete;

    std::string address() const { return "http://localhost:" + std::to_string(m_port); }

private:
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
};

// "https://localhost:PORT" for a server that listens on 127.0.0.1:PORT.
std::string localhost_address(const brenwick::test::https_server& server) {
    const std::string address = server.url("");
    return "https://localhost" + address.substr(address.rfind(':'));
}

int run(const fs::path& folder) {
    fs::create_directories(folder / "untrusted");
    const auto trusted_tls = brenwick::test::make_tls_material(folder);
    const auto untrusted_tls = brenwick::test::make_tls_material(folder / "untrusted");
    brenwick::test::https_server trusted(trusted_tls);
    brenwick::test::https_server untrusted(untrusted_tls);
    plain_server plain;
    const std::string trusted_address = localhost_address(trusted);
    const std::string untrusted_address = localhost_address(untrusted);
    brenwick::fixture::add_routes(trusted, trusted_address, plain.address());
    brenwick::fixture::add_routes(untrusted, untrusted_address, plain.address());
    brenwick::fixture::add_release_routes(trusted, folder);
    write_address(folder / "address", trusted_address);
    write_address(folder / "untrusted_address", untrusted_address);
    std::cout << trusted_address << '\n' << untrusted_address << std::endl;
    // The test runner holds our standard input open for as long as it
    // needs us; its end (or the runner's) is the signal to stop.
    while (std::cin.get() != std::char_traits<char>::eof()) {
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: brenwick-https-fixture FOLDER\n";
        return 2;
    }
    try {
        return run(argv[1]);
    } catch (const std::exception& e) {
        std::cerr << "brenwick-https-fixture: " << e.what() << '\n';
        return 1;
    }
}
