// Loads the updater module that sits beside the program.
#pragma once

#include <chrono>
#include <expected>
#include <string>
#include <vector>

#include "common/bridge_contract.h"
#include "platform/program_module.h"
#include "updater/config.h"
#include "updater/connection_check.h"

namespace brenwick::updater {

// Loads the module, checks the configured endpoints (every one must use
// https) and makes the facility's hooks. Fails with the module's loading
// error (platform::load_own_module) or the endpoints' refusal text.
std::expected<bridge::updater_hooks, platform::module_error> load_updater(updater_config config);

// Loads the module and checks the connection to each address (all at once,
// each within `limit`) for a diagnosis, trusting `extra_ca_file` besides
// the system's authorities when it is not empty.
std::expected<connection_diagnosis, platform::module_error> diagnose_connections(
    const std::vector<std::string>& urls, const std::string& extra_ca_file,
    std::chrono::milliseconds limit);

}  // namespace brenwick::updater
