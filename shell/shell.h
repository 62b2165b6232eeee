// The webview window shell: native windows that show web content, the event
// loop, the embedded page with its policy, and the page's bridge to the host.
//
// The shell knows no host command and no updater. Start-up hands it the
// dispatcher, the updater and the capability decision as callbacks. Every
// method may be called from any thread: calls from a worker are carried out
// on the shell's main thread and, where a result is returned, wait for it.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/bridge_contract.h"
#include "platform/program_module.h"

namespace brenwick::shell {

// The request and answer types of the bridge, as the backends name them.
using bridge::capability_check;
using bridge::command_handler;
using bridge::command_request;
using bridge::facility_request;
using bridge::responder;
using bridge::result;
using bridge::update_event_sink;
using bridge::updater_hooks;

// The launcher's own window: the one made for the app page, the only one
// whose page reaches host commands and facilities, and the one that
// receives deep links.
inline constexpr std::string_view k_main_window = "main";

struct window_size {
    int width = 0;
    int height = 0;
};

// What a new window shows and how it starts.
struct window_setup {
    std::string label;
    std::string title;
    std::string url;  // app_page_address() for the app's own page, else an external address
    window_size size{800, 600};
    std::optional<window_size> min_size;
    bool centered = true;
    bool maximized = false;
};

// Everything the shell needs to start, taken from the configuration.
struct shell_options {
    std::string identifier;
    std::string profile_data_dir;   // the webview's persistent profile (local storage, ...)
    std::string profile_cache_dir;  // the webview's caches
    std::string main_page_url;      // app_page_address()
    std::string content_security_policy;
    std::vector<std::uint8_t> page_brotli;  // the embedded page, Brotli-compressed
    std::vector<window_setup> windows;      // created when the loop is ready
    std::string extra_ca_file;              // trusted besides the system's; empty for none
    bool page_console = false;              // copy the page's console to standard error
    bool developer_tools = true;            // the webview's developer tools may open

    command_handler on_command;
    // The one access rule for every request of a page: host commands (as
    // "command:<name>") and facility operations. Without it none is allowed.
    capability_check authorize;
    std::function<bool(std::string_view address)> open_allowed;  // the open-address scope
    updater_hooks updater;
    std::function<nlohmann::json()> current_deep_link;  // array of texts, or null

    // Writes one line to the program's log (standard output and the log
    // file, masked as every log line is); any thread. Null: standard output.
    std::function<void(std::string_view line)> log;

    // Called once on the main thread after the windows exist.
    std::function<void()> on_ready;
};

// The desktop's jobs behind the picture, folder and share commands. Every
// call comes from a command's worker thread and blocks it only as long as
// the command needs: until the clipboard is set, until the folder chooser
// has closed, or until printing, showing or sharing has been started. A
// failure is the cause alone; the command puts its own prefix before it.
class desktop_operations {
public:
    virtual ~desktop_operations() = default;

    // Puts the picture stored in `image_file` on the clipboard as an image
    // and returns once it is there. A file the desktop cannot read as a
    // picture leaves the clipboard as it was and still succeeds.
    virtual std::expected<void, std::string> copy_image(
        const std::filesystem::path& image_file) = 0;

    // Shows the desktop's folder chooser starting in `start` and waits for
    // it: the chosen folder's full path, or an empty text when cancelled.
    virtual std::expected<std::string, std::string> choose_folder(const std::string& start) = 0;

    // Starts one print job over `pictures` (full paths, in this order), each
    // picture on a page of its own, with the user's choice of printer in a
    // dialog; returns once the dialog has been started.
    virtual std::expected<void, std::string> print_pictures(
        const std::vector<std::string>& pictures) = 0;

    // Asks the desktop's file manager to show `folder`; returns once asked.
    virtual std::expected<void, std::string> show_folder(const std::string& folder) = 0;

    // Puts `text`, the link `url` and its `title` on the clipboard and tells
    // the user in a message box to paste it; returns once started.
    virtual std::expected<void, std::string> share(const std::string& url, const std::string& title,
                                                   const std::string& text) = 0;
};

// Creates the windows from the options and runs the event loop.
class window_shell {
public:
    virtual ~window_shell() = default;

    // Runs the event loop on the calling (main) thread until the last window
    // has closed. Returns the loop's exit status, or the start-up error text.
    virtual std::expected<int, std::string> run() = 0;

    // Runs `task` on the main thread later; safe from any thread.
    virtual void post(std::function<void()> task) = 0;

    virtual bool has_window(std::string_view label) = 0;

    // Fails with the shell's text when the label is taken.
    virtual std::expected<void, std::string> create_window(const window_setup& setup) = 0;

    // A request: the window goes later, after its close handling.
    virtual void close_window(std::string_view label) = 0;

    // Brings the window forward; false when there is no such window.
    virtual bool focus_window(std::string_view label) = 0;
    virtual bool unminimize_window(std::string_view label) = 0;

    virtual std::expected<bool, std::string> is_fullscreen(std::string_view label) = 0;
    virtual std::expected<void, std::string> set_fullscreen(std::string_view label, bool on) = 0;

    // Runs `task` on the main thread once the window's page has finished
    // loading (at once if it already has). Dropped if the window goes first.
    virtual void when_page_loaded(std::string_view label, std::function<void()> task) = 0;

    // Evaluates `script` in the window's page without waiting; failures are
    // dropped. Requests run in the order they were made.
    virtual void evaluate_script(std::string_view label, std::string script) = 0;

    // Hands `address` to the desktop's default handler (no scope check here).
    virtual std::expected<void, std::string> open_externally(std::string_view address) = 0;

    // The desktop operations carried out through this shell's toolkit (the
    // GTK backend: GTK's clipboard, folder chooser and print dialog), or null
    // when the host does them by its own means (the WebView2 backend: the
    // host's PowerShell scripts and explorer). Lives as long as the shell.
    virtual desktop_operations* desktop() { return nullptr; }
};

// The address of the app's own page: the backend serves the embedded page
// under this origin ("app://localhost/index.html" with WebKitGTK's custom
// scheme; "http://app.localhost/index.html" with WebView2, which answers
// that origin itself and never asks the network).
std::string app_page_address();

// The webview's HTTP cache folder inside the profile's cache folder
// ("WebKitCache" with WebKitGTK; "EBWebView\Default\Cache" with WebView2).
std::filesystem::path webview_http_cache(const std::filesystem::path& profile_cache_dir);

// Loads the backend module beside the program (brenwick-shell-gtk.so with
// GTK 3 and WebKitGTK on Linux, brenwick-shell-webview2.dll with Win32 and
// WebView2 on Windows) and creates the shell. Only the running instance
// calls this, so a later launch never loads the toolkit.
std::expected<std::unique_ptr<window_shell>, platform::module_error> load_shell(
    shell_options options);

// The webview runtime the backend module shows pages with, and its version
// ("WebKitGTK 2.46.5 (GTK 3.24.38)", "Microsoft Edge WebView2 131.0..."),
// found without creating a window. Fails with why the module or the
// runtime cannot be used.
std::expected<std::string, platform::module_error> describe_webview_runtime();

}  // namespace brenwick::shell
