// A record that the program is running, kept beside the log files while it
// runs. A run that ends without removing it (a crash, a kill, a power cut)
// leaves it behind, and the next start reports that run.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace brenwick {

// What the record of a run that did not end says.
struct unfinished_run {
    std::string version;  // the program's version then
    std::string started;  // local time with offset
    std::string pid;
    // A crash record (minidump) that run left, by file name; empty if none.
    std::string crash_record;
};

// Starts this run's record in `folder` ("running") and gives back the
// record of a previous run that did not end, if one was left. Failures to
// read or write are ignored: without a record nothing is reported.
std::optional<unfinished_run> begin_run_record(const std::filesystem::path& folder,
                                               std::string_view version);

// Ends this run's record: the run ended as it should.
void end_run_record(const std::filesystem::path& folder);

// The log line that reports `run`.
std::string unfinished_run_line(const unfinished_run& run);

}  // namespace brenwick
