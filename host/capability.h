// Which requests of a page reach the host: the one rule for host commands
// and facility operations alike.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "common/bridge_contract.h"

namespace brenwick {

// Allows `request` only from the app's own page in the launcher's window
// (shell::k_main_window): a host command ("command:<name>") always, a
// facility operation when it is in `granted`. Otherwise the refusal text
// names the command ("Command <name> not allowed outside the app's own
// page") or the operation.
std::expected<void, std::string> check_capability(const std::vector<std::string>& granted,
                                                  const bridge::facility_request& request);

}  // namespace brenwick
