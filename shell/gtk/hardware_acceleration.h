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

// Decides once, before WebKit initializes, how this process's webviews
// draw: returns the policy as above and, where it is "never", also turns
// WebKit's DMA-BUF renderer off (WEBKIT_DISABLE_DMABUF_RENDERER=1, unless
// the environment already says otherwise). Without a GPU that renderer
// only imports shared-memory buffers, yet it sets up an EGL display on the
// software rasteriser as the web context is made (on this kind of machine
// about 150 ms in front of the page); the older path draws the same
// buffers without one. WebKit reads the variable once per process and
// hands it to its own processes, so this runs while no other thread reads
// the environment: when the shell is made, before its loop.
std::optional<WebKitHardwareAccelerationPolicy> choose_hardware_acceleration();

}  // namespace brenwick::shell::gtk
