#include "host/capability.h"

#include <algorithm>
#include <string_view>

#include "shell/shell.h"

namespace brenwick {
namespace {

constexpr std::string_view k_command_prefix = "command:";

bool from_launcher_page(const bridge::facility_request& request) {
    return request.from_app_page && request.window_label == shell::k_main_window;
}

}  // namespace

std::expected<void, std::string> check_capability(const std::vector<std::string>& granted,
                                                  const bridge::facility_request& request) {
    if (request.operation.starts_with(k_command_prefix)) {
        if (from_launcher_page(request))
            return {};
        return std::unexpected("Command " + request.operation.substr(k_command_prefix.size()) +
                               " not allowed outside the app's own page");
    }
    const std::string refused = request.operation + " not allowed";
    if (request.window_label != shell::k_main_window) {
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
