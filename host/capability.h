// Which facility operations a page may use.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "common/bridge_contract.h"

namespace brenwick {

// Allows `request` only for the app's own page in the window "main" and an
// operation in `granted`; otherwise the refusal text names the operation.
std::expected<void, std::string> check_capability(const std::vector<std::string>& granted,
                                                  const bridge::facility_request& request);

}  // namespace brenwick
