// Downloads a large minisign-signed file from a local HTTPS server with the
// updater's own client and verifies it, then verifies the same file with
// `minisign -V`, the two alternately first and second, and compares the
// medians. It also downloads it with the check done as the body arrives
// (download_and_verify, as the updater does), against the download alone. Measure an optimised
// build (bench/update/run.sh uses the bench preset's). Usage: update_bench [size in MB, default
// 200] [runs, default 5]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/unit/updater/support/commands.h"
#include "tests/unit/updater/support/https_server.h"
#include "tests/unit/updater/support/temp_folder.h"
#include "updater/download.h"
#include "updater/minisign.h"

namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;
using brenwick::test::temp_folder;

double elapsed_ms(clock_type::time_point start) {
    return std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
}

double median(std::vector<double> values) {
    std::ranges::sort(values);
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Pseudo-random content, so nothing along the way can shortcut it.
void write_payload(const fs::path& path, std::size_t size) {
    std::ofstream out(path, std::ios::binary);
    std::vector<std::uint64_t> block(1 << 17);
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    out.write("MZ", 2);
    for (std::size_t written = 2; written < size;) {
        for (auto& word : block) {
            state ^= state << 13, state ^= state >> 7, state ^= state << 17;
            word = state;
        }
        const std::size_t n = std::min(size - written, block.size() * sizeof(std::uint64_t));
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
        written += n;
    }
}

// Streams the file from disk so the server itself holds little memory.
void serve_file(brenwick::test::https_server& server, const fs::path& file, std::size_t size) {
    server.on("/installer.exe", [file, size](const auto&, httplib::Response& response) {
        auto in = std::make_shared<std::ifstream>(file, std::ios::binary);
        response.set_content_provider(
            size, "application/octet-stream",
            [in](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                std::vector<char> buffer(std::min<std::size_t>(length, 1 << 20));
                in->seekg(static_cast<std::streamoff>(offset));
                in->read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
                sink.write(buffer.data(), static_cast<std::size_t>(in->gcount()));
                return true;
            });
    });
}

double run_minisign_verify(const fs::path& pub, const fs::path& file, const fs::path& sig) {
    const auto start = clock_type::now();
    const int status = brenwick::test::run_command(
        {"minisign", "-V", "-q", "-p", pub.string(), "-m", file.string(), "-x", sig.string()});
    const double ms = elapsed_ms(start);
    if (status != 0) {
        std::fprintf(stderr, "minisign -V failed (%d)\n", status);
        std::exit(1);
    }
    return ms;
}

// The updater's download with its check as the body arrives; false (said
// on standard error) on failure.
bool run_download_and_verify(const brenwick::updater::update_record& record,
                             const std::string& pubkey, std::size_t size,
                             std::vector<double>& checked_ms) {
    const auto start = clock_type::now();
    const auto bytes = brenwick::updater::download_and_verify(record, pubkey, {});
    checked_ms.push_back(elapsed_ms(start));
    if (!bytes || bytes->size() != size) {
        std::fprintf(stderr, "download and verify failed: %s\n",
                     bytes ? "short body" : bytes.error().c_str());
        return false;
    }
    return true;
}

// Our side of one run: the download with the updater's client, then the
// check of its bytes in memory; false (said on standard error) on failure.
bool run_ours(const brenwick::updater::update_record& record, const std::string& pubkey,
              std::size_t size, std::vector<double>& download_ms, std::vector<double>& verify_ms) {
    auto start = clock_type::now();
    auto bytes = brenwick::updater::download_installer(record, {});
    download_ms.push_back(elapsed_ms(start));
    if (!bytes || bytes->size() != size) {
        std::fprintf(stderr, "download failed: %s\n", bytes ? "short body" : bytes.error().c_str());
        return false;
    }
    start = clock_type::now();
    const auto verified = brenwick::updater::verify_minisign(*bytes, pubkey, record.signature);
    verify_ms.push_back(elapsed_ms(start));
    if (!verified) {
        std::fprintf(stderr, "verification failed: %s\n", verified.error().c_str());
        return false;
    }
    return true;
}

long peak_kib(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t megabytes = argc > 1 ? std::stoul(argv[1]) : 200;
    const int runs = argc > 2 ? std::stoi(argv[2]) : 5;
    const std::size_t size = megabytes << 20;

    temp_folder folder;
    const auto tls = brenwick::test::make_tls_material(folder.path());
    const auto keys = brenwick::test::make_minisign_keys(folder.path(), "bench");
    const fs::path file = folder.path() / "installer.exe";
    write_payload(file, size);
    // The updater accepts only a signature that names the release it offers.
    const fs::path sig = brenwick::test::minisign_sign(
        keys, file, false,
        brenwick::updater::release_comment("1.0.2", "https://localhost/installer.exe"));
    const std::string pubkey = brenwick::test::base64_of_file(keys.public_key);

    brenwick::test::https_server server(tls);
    serve_file(server, file, size);
    brenwick::updater::update_record record;
    record.download_url = server.url("/installer.exe");
    record.signature = brenwick::test::base64_of_file(sig);
    record.raw_manifest = {{"version", "1.0.2"}};
    record.http.extra_ca_file = tls.ca_certificate.string();

    std::vector<double> download_ms, verify_ms, checked_ms, peer_ms;
    for (int run = 0; run < runs; ++run) {
        // Which goes first alternates, so neither always meets a cache the
        // other warmed, or a machine the other left busy.
        if (run % 2 == 1)
            peer_ms.push_back(run_minisign_verify(keys.public_key, file, sig));
        // The download alone and the one checked as it arrives alternate
        // too, as the page cache and the server warm up alike for both.
        if (run % 2 == 1 && !run_download_and_verify(record, pubkey, size, checked_ms))
            return 1;
        if (!run_ours(record, pubkey, size, download_ms, verify_ms))
            return 1;
        if (run % 2 == 0 && !run_download_and_verify(record, pubkey, size, checked_ms))
            return 1;
        if (run % 2 == 0)
            peer_ms.push_back(run_minisign_verify(keys.public_key, file, sig));
        std::printf(
            "run %d (%s first): download %.0f ms, verify %.0f ms, download checked as it "
            "arrives %.0f ms, minisign -V %.0f ms\n",
            run + 1, run % 2 ? "minisign" : "ours", download_ms.back(), verify_ms.back(),
            checked_ms.back(), peer_ms.back());
    }

    const double mb = static_cast<double>(size) / (1 << 20);
    const double download = median(download_ms);
    const double verify = median(verify_ms);
    const double peer = median(peer_ms);
    std::printf("file: %zu MB, runs: %d\n", megabytes, runs);
    std::printf("download over HTTPS: %.0f ms median, %.0f MB/s\n", download, mb / download * 1000);
    const double checked = median(checked_ms);
    std::printf("download, then verify: %.0f ms median\n", download + verify);
    std::printf("download checked as it arrives: %.0f ms median = %.2fx the download alone\n",
                checked, checked / download);
    std::printf("verify (ours, in memory): %.0f ms median, %.0f MB/s\n", verify,
                mb / verify * 1000);
    std::printf("minisign -V (file on disk, page cache): %.0f ms median, %.0f MB/s\n", peer,
                mb / peer * 1000);
    std::printf("peak memory: this process %ld MiB (server included), minisign -V %ld MiB\n",
                peak_kib(RUSAGE_SELF) / 1024, peak_kib(RUSAGE_CHILDREN) / 1024);
    std::printf("update: %.0f ms vs minisign-V %.0f ms = %.2fx\n", verify, peer, verify / peer);
    return 0;
}
