/*
 * Decides whether webviews may draw with the GPU by trying to open a DRM render node, and reports
 * the answer as a WebKit policy or as none for WebKit's own default. The override variable is read
 * first, so the probe runs only when it is unset or holds some other text.
 */
#include "shell/gtk/hardware_acceleration.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string_view>
#include <system_error>

namespace brenwick::shell::gtk {
namespace {

// A render node ("/dev/dri/renderD128") that this user may open for drawing.
bool has_usable_render_node() {
    // With an error_code a missing /dev/dri yields an end iterator instead of an exception, so the
    // loop is skipped and the answer is false.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
        if (!entry.path().filename().string().starts_with("renderD"))
            continue;
        const int fd = ::open(entry.path().c_str(), O_RDWR | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
    }
    return false;
}

}  // namespace

std::optional<WebKitHardwareAccelerationPolicy> hardware_acceleration_policy() {
    const char* override_value = g_getenv("BRENWICK_HARDWARE_ACCELERATION");
    const std::string_view chosen = override_value ? override_value : "";
    if (chosen == "never")
        return WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
    if (chosen == "default")
        return std::nullopt;
    if (!has_usable_render_node())
        return WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
    return std::nullopt;
}

std::optional<WebKitHardwareAccelerationPolicy> choose_hardware_acceleration() {
    const auto policy = hardware_acceleration_policy();
    // An empty policy compares unequal to any value, so WebKit's default leaves the environment
    // alone.
    if (policy == WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER)
        g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
    return policy;
}

}  // namespace brenwick::shell::gtk
