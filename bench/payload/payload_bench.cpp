// Decoding and storing a 20 MB JPEG-like image payload, next to the
// coreutils `base64 -d` doing the same on the same data in the same run.
// Prints each side's median over several runs, then as its last line:
//   payload: <ours> ms vs base64-d <peer> ms = <ratio>x
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "common/base64.h"
#include "host/services/image_payload.h"

extern char** environ;

namespace {

using clock_type = std::chrono::steady_clock;
constexpr int k_runs = 7;
constexpr std::size_t k_payload_bytes = 20 * 1000 * 1000;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double elapsed_ms(clock_type::time_point start) {
    return std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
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

// Runs `base64 -d input`, its output going to `output`; returns false on failure.
bool run_peer(const std::string& input, const std::string& output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    std::string program = "base64";
    std::string flag = "-d";
    std::string file = input;
    char* argv[] = {program.data(), flag.data(), file.data(), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "base64", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return rc == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

}  // namespace

int main() {
    namespace fs = std::filesystem;
    const auto image = make_image();
    const std::string base64 = brenwick::encode_base64(image.data(), image.size());
    const std::string payload = "data:image/jpeg;base64," + base64;
    const fs::path folder =
        fs::temp_directory_path() / ("brenwick-payload-bench-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path input = folder / "payload.b64";
    std::ofstream(input, std::ios::binary) << base64;

    std::vector<double> ours;
    std::vector<double> peer;
    for (int run = 0; run < k_runs; ++run) {
        auto start = clock_type::now();
        const auto decoded = brenwick::services::decode_image_payload(payload);
        if (!decoded || !brenwick::services::write_image_file(folder / "ours.jpg", *decoded)) {
            std::fprintf(stderr, "payload: our decoding failed\n");
            return 1;
        }
        ours.push_back(elapsed_ms(start));

        start = clock_type::now();
        if (!run_peer(input.string(), (folder / "peer.jpg").string())) {
            std::fprintf(stderr, "payload: base64 -d failed\n");
            return 1;
        }
        peer.push_back(elapsed_ms(start));
    }
    const bool same = fs::file_size(folder / "ours.jpg") == image.size() &&
                      fs::file_size(folder / "peer.jpg") == image.size();
    fs::remove_all(folder);
    if (!same) {
        std::fprintf(stderr, "payload: outputs differ in size\n");
        return 1;
    }
    const double mb = static_cast<double>(payload.size()) / 1e6;
    const double our_ms = median(ours);
    const double peer_ms = median(peer);
    std::printf("payload size: %.1f MB, %d runs each, medians\n", mb, k_runs);
    std::printf("decode_image_payload + write: %.1f ms (%.0f MB/s)\n", our_ms, mb / our_ms * 1e3);
    std::printf("base64 -d (process, file in, file out): %.1f ms (%.0f MB/s)\n", peer_ms,
                mb / peer_ms * 1e3);
    std::printf("payload: %.1f ms vs base64-d %.1f ms = %.2fx\n", our_ms, peer_ms,
                our_ms / peer_ms);
    return 0;
}
