// Loads the updater module that sits beside the program.
#pragma once

#include <expected>
#include <string>

#include "common/bridge_contract.h"
#include "platform/program_module.h"
#include "updater/config.h"

namespace brenwick::updater {

// Loads the module, checks the configured endpoints (every one must use
// https) and makes the facility's hooks. Fails with the module's loading
// error (platform::load_own_module) or the endpoints' refusal text.
std::expected<bridge::updater_hooks, platform::module_error> load_updater(updater_config config);

}  // namespace brenwick::updater
