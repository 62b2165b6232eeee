// Whether the webview draws with the GPU on this machine.
#pragma once

#include <webkit2/webkit2.h>

#include <optional>

namespace brenwick::shell::gtk {

// The hardware acceleration policy for new webviews, or none to keep
// WebKit's default. WebKit's default on a desktop with a GPU (pages that draw
// with WebGL need it); "never" where there is no GPU to draw with (no DRM
// render node we may open: a virtual display, a container), since WebKit
// then composits through a software renderer that costs start-up time and
// memory and draws nothing faster. BRENWICK_HARDWARE_ACCELERATION=never or
// =default overrides the rule (for measurements and for a broken driver).
std::optional<WebKitHardwareAccelerationPolicy> hardware_acceleration_policy();

}  // namespace brenwick::shell::gtk
