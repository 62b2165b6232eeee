// The diagnostic report for support calls (`brenwick --diagnose`): what the
// program is, where it runs, and whether it reaches each service host. It
// is readable by a person (Korean headings) and by a program: every line
// is a heading ("# ...") or one "key: value".
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/policy.h"

namespace brenwick {

struct diagnosis_settings {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::filesystem::path data_folder;  // the webview's user data folder
    std::filesystem::path logs_folder;
    // Each service host by key ("web_site") and the address asked.
    std::vector<std::pair<std::string, std::string>> hosts;
    std::vector<std::string> schemes;
    std::string extra_ca_file;   // test and demo builds only
    std::string installer_kind;  // the build's marker ("nsis", "msi", "deb"); empty when unset
    platform::policy_places policy_places;
    // How long each host's check may take; they run at the same time.
    std::chrono::milliseconds host_limit{5000};
};

// Runs every check and gives the report's text.
std::string diagnosis_report(const diagnosis_settings& settings);

// Writes the report to standard output and to a new file in the logs
// folder ("diagnosis-YYYYMMDD-HHMMSS.txt", the newest few kept) and, when
// `open` is set, opens that file. Returns the exit status: 0, or 1 when
// the file could not be written.
int run_diagnosis(const diagnosis_settings& settings, bool open);

}  // namespace brenwick
