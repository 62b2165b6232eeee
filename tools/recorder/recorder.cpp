// Recording stand-in for an outside program. Environment:
//   BRENWICK_RECORDER_LOG     file to which one JSON line per start is
//                             appended: {"program": name, "args": [...]},
//                             on Windows also "command_line": the raw line
//                             the program was given, which it split into
//                             "args" as the C runtime would
//   BRENWICK_RECORDER_STDOUT  text to write to standard output
//   BRENWICK_RECORDER_NOISE   a byte count written to both standard error and
//                             standard output first (tests pipe draining)
//   BRENWICK_RECORDER_HOLD    a file the stand-in opens before it records,
//                             and holds until it ends (on Windows sharing
//                             reading only: nobody may write, rename or
//                             delete it meanwhile)
//   BRENWICK_RECORDER_WAIT_FOR  a path; the stand-in waits (up to a minute)
//                             until it exists before it answers
//   BRENWICK_RECORDER_EXIT    exit status (default 0)
#include <chrono>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "recorder_system.h"

namespace {

void record(int argc, char** argv) {
    const std::string log = recorder::env("BRENWICK_RECORDER_LOG");
    if (log.empty()) {
        return;
    }
    const recorder::invocation started = recorder::current_invocation(argc, argv);
    nlohmann::json entry;
    entry["program"] = started.program;
    entry["args"] = started.args;
    if (started.command_line) {
        entry["command_line"] = *started.command_line;
    }
    recorder::append_line(
        log, entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (const std::string held = recorder::env("BRENWICK_RECORDER_HOLD"); !held.empty()) {
        recorder::hold(held);
    }
    record(argc, argv);
    if (const std::string gate = recorder::env("BRENWICK_RECORDER_WAIT_FOR"); !gate.empty()) {
        for (int i = 0; i < 3000 && !recorder::exists(gate); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    if (const std::string noise = recorder::env("BRENWICK_RECORDER_NOISE"); !noise.empty()) {
        const std::string block(std::stoul(noise), 'x');
        recorder::write_stream(2, block);
        recorder::write_stream(1, block);
    }
    recorder::write_stream(1, recorder::env("BRENWICK_RECORDER_STDOUT"));
    const std::string status = recorder::env("BRENWICK_RECORDER_EXIT");
    return status.empty() ? 0 : std::atoi(status.c_str());
}
