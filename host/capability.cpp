#include "host/capability.h"

#include <algorithm>

namespace brenwick {

std::expected<void, std::string> check_capability(const std::vector<std::string>& granted,
                                                  const bridge::facility_request& request) {
    const std::string refused = request.operation + " not allowed";
    if (request.window_label != "main") {
        return std::unexpected(refused + " on window \"" + request.window_label + "\"");
    }
    if (!request.from_app_page)
        return std::unexpected(refused + ": only the app's own page may use it");
    if (std::ranges::find(granted, request.operation) == granted.end()) {
        return std::unexpected(refused + ": not granted by the main window's capability");
    }
    return {};
}

}  // namespace brenwick
