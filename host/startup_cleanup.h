// Clears what earlier runs left behind: the webview's HTTP cache and the
// temporary print folder.
#pragma once

#include <filesystem>
#include <string>

namespace brenwick {

// Where the webview keeps the program's profile: folders named by the
// identifier under the user's data and cache folders.
struct webview_profile {
    std::filesystem::path data;
    std::filesystem::path cache;
};
webview_profile default_webview_profile(const std::string& identifier);

struct cleanup_targets {
    std::filesystem::path webview_cache;  // the HTTP cache folder of the webview profile
    std::filesystem::path print_folder;   // services::print_folder(): the commands' own
};

// The targets of this platform for the program `identifier`.
cleanup_targets default_cleanup_targets(const std::string& identifier);

// Removes each target that exists, logging the cleanup lines; failures,
// whole or partial, are ignored.
void run_startup_cleanup(const cleanup_targets& targets);

}  // namespace brenwick
