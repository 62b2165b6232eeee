// Decoding and storing a 20 MB JPEG-like image payload, next to the
// coreutils `base64 -d` doing the same on the same data in the same run.
// Both sides are timed the same way: as a process that reads the payload
// from a file and writes the image into one (ours is this program again,
// `payload_bench --decode IN OUT`), started alternately first and second.
// Each run's two images must equal the picture byte for byte. Prints each
// side's median over several runs, then as its last line:
//   payload: <ours> ms vs base64-d <peer> ms = <ratio>x
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "common/base64.h"
#include "host/services/image_payload.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;
constexpr int k_runs = 7;
constexpr std::size_t k_payload_bytes = 20 * 1000 * 1000;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A JPEG header followed by random bytes, sized so the payload is 20 MB.
std::vector<std::uint8_t> make_image() {
    std::vector<std::uint8_t> image(k_payload_bytes / 4 * 3);
    std::mt19937 random(20261216);
    for (auto& byte : image) {
        byte = static_cast<std::uint8_t>(random());
    }
    const std::uint8_t header[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0};
    std::copy(std::begin(header), std::end(header), image.begin());
    return image;
}

// Our side as its own process: the page's data URL in `input`, the image
// written to `output` as the print command stores it.
int decode_file(const char* input, const char* output) {
    const auto decoded = brenwick::services::decode_image_payload(read_file(input));
    if (!decoded) {
        std::fprintf(stderr, "payload: %s\n", decoded.error().c_str());
        return 1;
    }
    if (const auto written = brenwick::services::write_image_file(output, *decoded); !written) {
        std::fprintf(stderr, "payload: %s\n", written.error().c_str());
        return 1;
    }
    return 0;
}

// Runs `args` (args[0] found on PATH, or a path) with its standard output
// sent to `output` when it is not empty, and answers how long it took, or
// a negative number when it failed.
double timed_process(std::vector<std::string> args, const std::string& output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!output.empty()) {
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
    }
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const auto start = clock_type::now();
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    const bool ok =
        rc == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    const double ms = std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
    return ok ? ms : -1;
}

bool same_bytes(const fs::path& file, const std::vector<std::uint8_t>& image) {
    const std::string bytes = read_file(file);
    return bytes.size() == image.size() &&
           std::memcmp(bytes.data(), image.data(), bytes.size()) == 0;
}

// One run of both sides, in the order the run's number gives; false when a
// side failed or wrote other bytes than the picture's.
bool run_both(int run, const fs::path& folder, const std::vector<std::uint8_t>& image,
              std::vector<double>& ours, std::vector<double>& peer) {
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    for (int side = 0; side < 2; ++side) {
        const bool our_turn = (side == 0) == (run % 2 == 0);
        fs::remove(folder / (our_turn ? "ours.jpg" : "peer.jpg"));
        const double ms = our_turn
                              ? timed_process({self, "--decode", (folder / "payload.txt").string(),
                                               (folder / "ours.jpg").string()},
                                              "")
                              : timed_process({"base64", "-d", (folder / "payload.b64").string()},
                                              (folder / "peer.jpg").string());
        if (ms < 0) {
            std::fprintf(stderr, "payload: %s failed\n", our_turn ? "our decoding" : "base64 -d");
            return false;
        }
        (our_turn ? ours : peer).push_back(ms);
    }
    for (const char* name : {"ours.jpg", "peer.jpg"}) {
        if (!same_bytes(folder / name, image)) {
            std::fprintf(stderr, "payload: %s is not the picture's bytes\n", name);
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--decode")
        return decode_file(argv[2], argv[3]);
    const auto image = make_image();
    const std::string base64 = brenwick::encode_base64(image.data(), image.size());
    const fs::path folder =
        fs::temp_directory_path() / ("brenwick-payload-bench-" + std::to_string(getpid()));
    fs::create_directories(folder);
    std::ofstream(folder / "payload.b64", std::ios::binary) << base64;
    std::ofstream(folder / "payload.txt", std::ios::binary) << "data:image/jpeg;base64," << base64;

    std::vector<double> ours;
    std::vector<double> peer;
    bool ok = true;
    for (int run = 0; run < k_runs && ok; ++run) ok = run_both(run, folder, image, ours, peer);
    fs::remove_all(folder);
    if (!ok)
        return 1;
    const double mb = static_cast<double>(base64.size()) / 1e6;
    const double our_ms = median(ours);
    const double peer_ms = median(peer);
    std::printf("payload size: %.1f MB, %d runs each, alternating which goes first, medians\n", mb,
                k_runs);
    std::printf("ours (process, data URL file in, image file out): %.1f ms (%.0f MB/s)\n", our_ms,
                mb / our_ms * 1e3);
    std::printf("base64 -d (process, file in, file out): %.1f ms (%.0f MB/s)\n", peer_ms,
                mb / peer_ms * 1e3);
    std::printf("both outputs equal the picture byte for byte in every run\n");
    std::printf("payload: %.1f ms vs base64-d %.1f ms = %.2fx\n", our_ms, peer_ms,
                our_ms / peer_ms);
    return 0;
}
