// Recording stand-in for an outside program. Environment:
//   BRENWICK_RECORDER_LOG     file to which one JSON line per start is
//                             appended: {"program": name, "args": [...]}
//   BRENWICK_RECORDER_STDOUT  text to write to standard output
//   BRENWICK_RECORDER_NOISE   a byte count written to both standard error and
//                             standard output first (tests pipe draining)
//   BRENWICK_RECORDER_WAIT_FOR  a path; the stand-in waits (up to a minute)
//                             until it exists before it answers
//   BRENWICK_RECORDER_EXIT    exit status (default 0)
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

namespace {

bool write_all(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

void record(int argc, char** argv) {
    const std::string log = env("BRENWICK_RECORDER_LOG");
    if (log.empty()) {
        return;
    }
    nlohmann::json entry;
    const std::string program = argv[0];
    entry["program"] = program.substr(program.find_last_of('/') + 1);
    entry["args"] = nlohmann::json::array();
    for (int i = 1; i < argc; ++i) {
        entry["args"].push_back(argv[i]);
    }
    const std::string line =
        entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    // One append write per start keeps lines whole when starts overlap.
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
        write_all(fd, line);
        ::close(fd);
    }
}

}  // namespace

int main(int argc, char** argv) {
    record(argc, argv);
    if (const std::string gate = env("BRENWICK_RECORDER_WAIT_FOR"); !gate.empty()) {
        for (int i = 0; i < 3000 && !std::filesystem::exists(gate); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    if (const std::string noise = env("BRENWICK_RECORDER_NOISE"); !noise.empty()) {
        const std::string block(std::stoul(noise), 'x');
        write_all(2, block);
        write_all(1, block);
    }
    write_all(1, env("BRENWICK_RECORDER_STDOUT"));
    const std::string status = env("BRENWICK_RECORDER_EXIT");
    return status.empty() ? 0 : std::atoi(status.c_str());
}
