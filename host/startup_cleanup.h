// Clears what earlier runs left behind: the webview's HTTP cache and the
// temporary print folder.
#pragma once

#include <filesystem>
#include <optional>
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
    // Where the cleanup finds the earlier runs' webview cache: unset for the
    // cache folder itself; set by set_webview_cache_aside, empty when there
    // was no cache to remove.
    std::optional<std::filesystem::path> earlier_webview_cache = std::nullopt;
};

// The targets of this platform for the program `identifier`.
cleanup_targets default_cleanup_targets(const std::string& identifier);

// Where set_webview_cache_aside moves the cache: a folder beside it.
std::filesystem::path webview_cache_aside(const std::filesystem::path& webview_cache);

// Called before the webview starts. The webview makes its cache folder as
// it starts, and that one is this run's; the cleanup may run while the
// webview does. So the earlier runs' cache is moved aside first (one
// rename), and the cleanup removes what was moved, never the folder the
// webview now uses. What an interrupted run set aside is removed before the
// move; a cache that still cannot be moved (a file in it is held open, the
// folder set aside could not go) stays as it is until a later start.
cleanup_targets set_webview_cache_aside(cleanup_targets targets);

// Removes each target that exists, logging the cleanup lines (the webview
// line names the cache folder, wherever its contents were moved); failures,
// whole or partial, are ignored. A folder set aside by an earlier run that
// ended before its cleanup goes too, without a line.
void run_startup_cleanup(const cleanup_targets& targets);

}  // namespace brenwick
