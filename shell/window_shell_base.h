// What every backend of the window shell keeps the same way: the start-up
// sequence (the main thread, the initial windows, the ready hook, the
// running loop), the table of windows by label, the answers for a label
// that has no window, the tasks that wait for a window's page to load, the
// rule that scripts reach the window made for the app page only while it
// shows the app page, the bridge's router with the answers it needs of
// every backend alike, and the end of the event loop with the last window.
//
// A backend derives from window_shell_base and its window entries from
// window_record. It keeps only what its toolkit does: start the toolkit,
// run its loop, make and show a window, bring it forward, full screen,
// evaluate a script, close it, show a dialog, and say whether a window
// shows the app page. It reports what happens to a window (its page
// started or finished loading, it was destroyed) through the protected
// calls below. Everything here runs on the shell's main thread; the public
// calls carry themselves there.
#pragma once

#include <deque>
#include <expected>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "shell/bridge_router.h"
#include "shell/shell.h"

namespace brenwick::shell {

// One window as the shared bookkeeping sees it; a backend's entry adds its
// toolkit's handles.
struct window_record {
    virtual ~window_record() = default;

    std::string label;
    bool app_window = false;  // made for the app's own page, with the bridge
    bool fullscreen = false;
    bool loaded = false;  // the top document has finished loading
    std::deque<std::function<void()>> on_loaded;
};

class window_shell_base : public window_shell, protected bridge_backend {
public:
    // Starts the toolkit, creates the initial windows, calls the ready hook
    // and runs the loop until the last window has closed (at once, with 0,
    // when the ready hook left no window). Call once, on the main thread.
    std::expected<int, std::string> run() final;

    bool has_window(std::string_view label) override;
    std::expected<void, std::string> create_window(const window_setup& setup) override;
    void close_window(std::string_view label) override;
    bool focus_window(std::string_view label) override;
    bool unminimize_window(std::string_view label) override;
    std::expected<bool, std::string> is_fullscreen(std::string_view label) override;
    std::expected<void, std::string> set_fullscreen(std::string_view label, bool on) override;
    void when_page_loaded(std::string_view label, std::function<void()> task) override;
    void evaluate_script(std::string_view label, std::string script) override;

    // Runs `script` in the bridge's own script context of the window's page,
    // only if the window was made for the app page and shows it now. Any
    // thread; does not wait.
    void evaluate_in_bridge(std::string_view label, std::string script);

    // The options the shell was made with; read-only after start.
    const shell_options& options() const { return m_options; }

protected:
    explicit window_shell_base(shell_options options);

    // --- What the backend's toolkit does (main thread) ---

    // Starts the toolkit and what every window needs of it, before the
    // initial windows are made; fails with the start-up error text.
    virtual std::expected<void, std::string> start_toolkit() = 0;
    // The initial windows exist; the ready hook comes next.
    virtual void initial_windows_made() {}
    // Runs the event loop until quit_loop (or the toolkit's own end), with
    // the initial windows in the table; the loop's exit status or the
    // start-up error text.
    virtual std::expected<int, std::string> run_loop() = 0;
    // Makes the native window for `setup` (not shown yet, nothing loaded),
    // with the bridge when `app_window` (it shows the app's own page); the
    // record's label and app_window are filled in by the caller.
    virtual std::expected<std::unique_ptr<window_record>, std::string> make_window(
        const window_setup& setup, bool app_window) = 0;
    // Shows the window made above, now in the table, and starts its page.
    virtual void show_window(window_record& window, const window_setup& setup) = 0;
    // Asks the window to close; it goes later through window_destroyed.
    virtual void close_native(window_record& window) = 0;
    virtual void focus_native(window_record& window) = 0;
    virtual void unminimize_native(window_record& window) = 0;
    // Enters or leaves full screen and keeps `window.fullscreen` up to date.
    virtual void apply_fullscreen(window_record& window, bool on) = 0;
    // Whether the window's committed top document is the app page.
    virtual bool shows_app_page(const window_record& window) = 0;
    // Evaluates `text` in the top document without waiting; failures are
    // dropped. The text already ends so that no value is reported.
    virtual void evaluate_native(window_record& window, const std::string& text) = 0;
    // The same in the bridge's own script context.
    virtual void evaluate_bridge_native(window_record& window, const std::string& text) = 0;
    // Ends the event loop (the last window has gone).
    virtual void quit_loop() = 0;

    // --- bridge_backend: what every backend answers alike ---

    // The router's update events go where the window's relay lives.
    void deliver_bridge_event(std::string_view window_label, std::string script) final;

    // --- What the backend reports (main thread) ---

    // Makes, records and shows a window; fails with the shell's text when
    // the label is taken.
    std::expected<void, std::string> create_window_now(const window_setup& setup);
    // The window's top document started loading: later tasks wait again.
    void page_load_started(window_record& window);
    // The window's top document finished loading: the waiting tasks run.
    void page_loaded(window_record& window);
    // The window is gone; the loop ends with the last one while it runs.
    void window_destroyed(std::string_view label);
    // Who sent a bridge message from the window: its label, and whether it
    // was made for the app page and shows it now. An empty sender for none.
    message_sender sender_of(const window_record* window);

    window_record* find(std::string_view label);
    // The first window `matches` holds true for, or null.
    window_record* find_if(const std::function<bool(const window_record&)>& matches);
    void for_each_window(const std::function<void(window_record&)>& visit);
    bool no_windows() const { return m_windows.empty(); }
    // The label of some window, for closing them all at the end.
    std::string any_label() const;

    // Runs `task` on the main thread (at once when called there) and waits
    // for its result.
    template <typename R>
    R on_main(std::function<R()> task);

    shell_options m_options;
    // Carries the app page's messages; the backend only moves their texts.
    bridge_router m_router{m_options, *this};
    std::thread::id m_main_thread;
    bool m_running = false;  // the event loop runs

private:
    std::map<std::string, std::unique_ptr<window_record>, std::less<>> m_windows;
};

template <typename R>
R window_shell_base::on_main(std::function<R()> task) {
    if (std::this_thread::get_id() == m_main_thread)
        return task();
    std::promise<R> promise;
    auto future = promise.get_future();
    post([&] { promise.set_value(task()); });
    return future.get();
}

}  // namespace brenwick::shell
