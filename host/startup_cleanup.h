// Clears what earlier runs left behind: the webview's HTTP cache and the
// temporary print folder. The cache is touched only when no browser
// process of an earlier run may still hold the webview's profile
// (shell/browser_process.h): on Windows one can outlive the program.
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
    // The runtime's lock file that its browser process holds while it runs,
    // and the marker a clean exit leaves once that process had ended; no
    // lock file where no browser process outlives the program.
    std::filesystem::path browser_lock = {};
    std::filesystem::path browser_exit_marker = {};
    // Where the cleanup finds the earlier runs' webview cache: unset for the
    // cache folder itself; set by set_webview_cache_aside, empty when there
    // was no cache to remove (or it is left in use).
    std::optional<std::filesystem::path> earlier_webview_cache = std::nullopt;
    // Set by set_webview_cache_aside: an earlier run's browser process may
    // still use the cache, which stays for a later start.
    bool webview_cache_in_use = false;
};

// The targets of this platform for the program `identifier`.
cleanup_targets default_cleanup_targets(const std::string& identifier);

// Where set_webview_cache_aside moves the cache: a folder beside it.
std::filesystem::path webview_cache_aside(const std::filesystem::path& webview_cache);

// Whether a browser process of an earlier run may still hold the profile:
// the lock file is there and cannot be opened for writing (held), or it is
// not there and the last run did not record that its browser process had
// ended (a crash, a kill, an older version: nothing says it is gone). No
// for a platform without a lock file, or a lock file no one holds.
bool earlier_browser_may_hold_profile(const cleanup_targets& targets);

// Called before the webview starts. The webview makes its cache folder as
// it starts, and that one is this run's; the cleanup may run while the
// webview does. So the earlier runs' cache is moved aside first (one
// rename), and the cleanup removes what was moved, never the folder the
// webview now uses. What an interrupted run set aside is removed before the
// move; a cache that still cannot be moved (a file in it is held open, the
// folder set aside could not go), or that an earlier run's browser process
// may still use, stays as it is until a later start. The exit marker is
// read and removed: this run leaves its own.
cleanup_targets set_webview_cache_aside(cleanup_targets targets);

// Removes each target that exists, logging the cleanup lines (the webview
// line names the cache folder, wherever its contents were moved, or says it
// is left for the next start while in use); failures,
// whole or partial, are ignored. A folder set aside by an earlier run that
// ended before its cleanup goes too, without a line.
void run_startup_cleanup(const cleanup_targets& targets);

}  // namespace brenwick
