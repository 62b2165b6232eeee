#include "shell/browser_process.h"

namespace brenwick::shell {

std::filesystem::path webview_browser_lock(const std::filesystem::path& profile_data_dir) {
    // The backend's own name for it, set where the build picks the backend.
    const std::filesystem::path lock(BRENWICK_SHELL_BROWSER_LOCK);
    if (lock.empty())
        return {};
    std::filesystem::path path = profile_data_dir;
    for (const auto& part : lock) path /= part;
    return path;
}

}  // namespace brenwick::shell
