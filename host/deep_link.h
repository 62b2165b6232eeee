// Deep links of the program's own URL scheme and their delivery to the
// launcher page.
//
// Start-up (host/app.cpp) uses these pieces in this order: the instance
// decision (platform/single_instance.h) before the shell module is loaded;
// the hand-over listener once the shell exists; `scan_command_line` and the
// scheme registration in the setup step, after the start-up cleanup. A
// received-address notification would go to `handle_open_url`; on Linux
// nothing raises one, since every later link arrives by hand-over. What holds
// the shell on other threads (the pending deliveries, the listener) is
// released before the shell, which itself stays until the process ends.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/deep_link_text.h"
#include "shell/shell.h"

namespace brenwick {

// Deliveries go to the launcher's own window; there is no other target.
using shell::k_main_window;
// How long a command-line login link waits before it is delivered.
inline constexpr std::chrono::milliseconds k_command_line_delivery_delay{1000};

// Evaluates the delivery script in the window "main" without waiting; the
// query is dropped silently when there is no such window, and when "main"
// does not show the app page at that moment (the shell evaluates scripts in
// the app page's window only while it shows that page). Any thread.
void deliver_query(shell::window_shell& shell, std::string_view query);

// `deliver_query` once the main page has finished loading: at once when it
// has, else when it does (a script evaluated before the page's own script
// has run would be lost). Dropped when there is no window "main". Any thread.
void deliver_query_when_loaded(shell::window_shell& shell, std::string query);

// Command-line login links waiting for their delivery. Each has a thread of
// its own; destroying this object cancels the ones still waiting and joins
// the threads, so it must go before the shell does.
class delayed_deliveries {
public:
    delayed_deliveries();
    // A moved-from object holds no deliveries; assigning to one cancels and
    // joins the deliveries it held first.
    delayed_deliveries(delayed_deliveries&&) noexcept;
    delayed_deliveries& operator=(delayed_deliveries&&) noexcept;
    ~delayed_deliveries();

    // Starts a thread that waits `delay`, then posts to the main thread a
    // task that delivers `query` once the main page has finished loading.
    void add(shell::window_shell& shell, std::string query, std::chrono::milliseconds delay);

    // How many deliveries were added (waiting or done).
    std::size_t size() const;

private:
    // The threads and what ends their wait early. On the heap, so that a
    // move leaves the threads' view of it where it was.
    struct waiting;
    std::unique_ptr<waiting> m_waiting;
};

// The command-line scan of the running instance, on the main thread: logs
// "명령줄 인자: " with all arguments (program path first), "딥링크 발견: "
// for each deep link, and schedules each login link's query for delivery
// after `delay` or once the page has loaded, whichever is later.
[[nodiscard]] delayed_deliveries scan_command_line(
    shell::window_shell& shell, const std::vector<std::string>& args,
    std::chrono::milliseconds delay = k_command_line_delivery_delay);

// Arguments handed over by a later launch (program path first), on the main
// thread: logs them, focuses then unminimizes "main" when it exists, and
// delivers every login link's query at once (in order; a link that comes
// while the page is still loading waits for it).
void handle_second_instance(shell::window_shell& shell, const std::vector<std::string>& args);

// The deep-link facility's notification: `payload` is a JSON array of
// address texts. Logs it, logs "URL: " + the first address, and delivers
// the first address's query (as `deliver_query_when_loaded`) when it is a
// login link. Anything that is not a JSON array of texts is ignored. Any
// thread.
void handle_open_url(shell::window_shell& shell, std::string_view payload);

}  // namespace brenwick
