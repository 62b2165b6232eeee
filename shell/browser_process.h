// What the program knows of the webview's browser process across runs,
// without loading the backend: whether one of an earlier run may still
// hold the profile (the start-up cleanup leaves the cache alone then).
//
// WebView2's browser process (msedgewebview2.exe) is not the program's
// child: it ends some time after the program's last webview has closed,
// and a program started again at once (a teacher closing and reopening
// the launcher) can find it still at work in the user data folder. While
// it runs it holds the runtime's lock file, "lockfile" in the "EBWebView"
// folder of the user data folder, open without letting anyone else write
// it or rename it, and the file goes when it lets go. At a clean exit the
// backend waits for the runtime's BrowserProcessExited and records it in a
// marker file of the profile, which the next start reads.
//
// WebKitGTK's network and web processes are the program's children and
// end with it: on Linux nothing outlives the program, and there is no lock
// file to look at.
#pragma once

#include <filesystem>

namespace brenwick::shell {

// The runtime's lock file inside the webview's persistent profile
// `profile_data_dir`; empty where the backend's processes end with the
// program.
std::filesystem::path webview_browser_lock(const std::filesystem::path& profile_data_dir);

// The marker the backend writes at a clean exit once its browser process
// has ended (the next start removes it).
inline std::filesystem::path browser_exit_marker(const std::filesystem::path& profile_data_dir) {
    return profile_data_dir / "browser-process-exited";
}

}  // namespace brenwick::shell
