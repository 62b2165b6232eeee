#include "platform/program_module.h"
#include "shell/shell.h"

namespace brenwick::shell {

std::filesystem::path webview_http_cache(const std::filesystem::path& profile_cache_dir) {
    // The backend's own place for it, set where the build picks the backend.
    std::filesystem::path cache = profile_cache_dir;
    for (const auto& part : std::filesystem::path(BRENWICK_SHELL_HTTP_CACHE)) cache /= part;
    return cache;
}

std::string app_page_address() {
    return BRENWICK_SHELL_APP_PAGE;
}

std::expected<std::unique_ptr<window_shell>, platform::module_error> load_shell(
    shell_options options) {
    // The module sits beside the program; nothing from the environment may
    // choose another, since the module enforces the page's policy and
    // capability. It stays loaded for the life of the process.
    auto entry = platform::load_own_module(BRENWICK_SHELL_MODULE, "brenwick_shell_create");
    if (!entry) {
        return std::unexpected(platform::module_error{
            entry.error().other_build, "cannot load the window shell: " + entry.error().text});
    }
    using create_fn = window_shell* (*)(shell_options*);
    auto create = reinterpret_cast<create_fn>(*entry);
    return std::unique_ptr<window_shell>(create(&options));
}

std::expected<std::string, platform::module_error> describe_webview_runtime() {
    auto entry = platform::load_own_module(BRENWICK_SHELL_MODULE, "brenwick_shell_runtime");
    if (!entry) {
        return std::unexpected(platform::module_error{
            entry.error().other_build, "cannot load the window shell: " + entry.error().text});
    }
    using runtime_fn = bool (*)(std::string*);
    std::string description;
    if (!reinterpret_cast<runtime_fn>(*entry)(&description))
        return std::unexpected(platform::module_error{false, description});
    return description;
}

}  // namespace brenwick::shell
