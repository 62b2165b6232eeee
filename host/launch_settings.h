// What the program hands its parts at start besides the window shell's
// options: the updater's configuration and the diagnosis's settings, made
// from the compiled-in configuration, the command line and, in builds that
// allow test overrides only, the environment.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "host/config.h"
#include "host/diagnosis.h"
#include "platform/policy.h"
#include "updater/config.h"

namespace brenwick {

// The program's short name: its file's, and its folders' on Linux.
inline constexpr const char* k_program_name = "brenwick";

// The command line `args` without the program's own path (the first).
std::vector<std::string> given_arguments(const std::vector<std::string>& args);

// The extra certificate authority's file: the build's, or in a build that
// allows test overrides BRENWICK_EXTRA_CA_FILE when set and not empty (a
// test's stand-in service makes its own authority).
std::string extra_ca_file(const app_config& c);

// The update key: the build's, or in a build that allows test overrides
// BRENWICK_UPDATE_PUBKEY when set and not empty (a test signs a release
// with a key of its own). A production build always checks updates
// against the key it was built with.
std::string update_pubkey(const app_config& c);

// Where the administrator's policies are read: the system's places, or in
// a build that allows test overrides the file BRENWICK_POLICY_FILE names
// when set and not empty (Linux; a test cannot write /etc).
platform::policy_places policy_places(const app_config& c);

// The updater's configuration for the program started with `args`; before
// an update ends the program, it ends the run record in logs_folder(c) and
// stops the log file. Each check first asks make_update_refusal over
// policy_places(c) and logs a refusal through the host's log.
updater::updater_config make_updater_config(const app_config& c,
                                            const std::vector<std::string>& args);

// The program's logs folder.
std::filesystem::path logs_folder(const app_config& c);

// The settings of the --diagnose report.
diagnosis_settings make_diagnosis_settings(const app_config& c);

}  // namespace brenwick
