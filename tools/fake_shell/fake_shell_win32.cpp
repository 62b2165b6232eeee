// A window shell for tests of the Windows program where no webview runtime
// can run (Wine). Windows are real Win32 windows with the configured titles,
// the event loop is a real message loop on the calling thread, and tasks
// from other threads reach it through a message-only window, as the real
// shell does it. What the host asks of the page is written to a journal
// instead: one JSON object a line in the file named by
// BRENWICK_FAKE_SHELL_JOURNAL ({"event": "script", "label", "script"},
// {"event": "ready"}, {"event": "focus", "label"}, {"event": "answer", ...}).
//
// BRENWICK_FAKE_SHELL_REQUESTS names a file of JSON lines ({"command":
// name, "args": {...}}) that are sent to the host's command handler, one at
// a time in order, once the windows exist; each answer is journaled. A
// line {"updater": "check"} asks the updater facility instead, as the page's
// check does, and {"updater": "download_and_install"} installs the update
// the last check answered (its record id); the answers and the download's
// progress events ({"event": "update-progress", "progress": ...}) are
// journaled too.
// BRENWICK_FAKE_SHELL_QUIT names a file whose appearance closes every
// window, which ends the loop as a user closing the last window would.
// BRENWICK_FAKE_SHELL_CRASH=1 makes the loop's thread write through a null
// pointer once the windows exist: an access violation, as a crash is.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/module_export.h"
#include "platform/startup_trace.h"
#include "platform/utf8_path.h"
#include "platform/win32/wide_text.h"
#include "shell/shell.h"

namespace brenwick::test {
namespace {

using nlohmann::json;

// Message numbers from WM_APP up are left to applications, so this cannot clash with a system
// message.
constexpr UINT k_run_tasks = WM_APP + 1;
constexpr UINT_PTR k_quit_timer = 1;
constexpr wchar_t k_window_class[] = L"brenwick-fake-shell-window";
constexpr wchar_t k_task_class[] = L"brenwick-fake-shell-tasks";

std::string environment(const wchar_t* name) {
    return platform::utf8_from_wide(
        platform::wide_text_from_call([name](wchar_t* buffer, DWORD size) {
            return ::GetEnvironmentVariableW(name, buffer, size);
        }));
}

class fake_window_shell final : public shell::window_shell {
public:
    explicit fake_window_shell(shell::shell_options options)
        : m_options(std::move(options)),
          m_journal(platform::path_from_utf8(environment(L"BRENWICK_FAKE_SHELL_JOURNAL"))),
          m_requests(platform::path_from_utf8(environment(L"BRENWICK_FAKE_SHELL_REQUESTS"))),
          m_quit_file(platform::path_from_utf8(environment(L"BRENWICK_FAKE_SHELL_QUIT"))) {}

    std::expected<int, std::string> run() override {
        // Set before any window exists, since on_main_thread compares against it to decide whether
        // a call can run directly.
        m_thread = ::GetCurrentThreadId();
        if (!register_classes())
            return std::unexpected("cannot register the window classes");
        platform::trace_startup("toolkit initialised");
        // A child of HWND_MESSAGE is never shown and serves only to receive messages. The last
        // argument, `this`, reaches `procedure` through WM_NCCREATE.
        m_tasks = ::CreateWindowExW(0, k_task_class, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    ::GetModuleHandleW(nullptr), this);
        if (!m_tasks)
            return std::unexpected("cannot create the task window");
        for (const auto& setup : m_options.windows) {
            if (auto made = make_window(setup); !made)
                return std::unexpected(made.error());
        }
        platform::trace_startup("window created");
        // Looks for the quit file every 100 ms.
        if (!m_quit_file.empty())
            ::SetTimer(m_tasks, k_quit_timer, 100, nullptr);
        // Written before on_ready runs, so "ready" comes ahead of anything the host's callback
        // journals.
        record({{"event", "ready"}});
        if (m_options.on_ready)
            m_options.on_ready();
        if (environment(L"BRENWICK_FAKE_SHELL_CRASH") == "1") {
            // The volatile qualifiers keep the compiler from dropping the write or reasoning about
            // the null address.
            volatile std::uintptr_t nowhere = 0;
            *reinterpret_cast<volatile int*>(nowhere) = 1;
        }
        // Queued, not called, so the first request is sent from inside the message loop and after
        // any tasks that on_ready posted.
        post([this] { send_next_request(); });
        MSG message;
        // GetMessageW returns 0 for the quit message and -1 on an error; both end the loop.
        while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        return 0;
    }

    void post(std::function<void()> task) override {
        {
            // The lock covers only the queue. One wake-up message may run several tasks, in which
            // case the later messages find the queue empty and do nothing.
            std::lock_guard lock(m_mutex);
            m_queue.push_back(std::move(task));
        }
        ::PostMessageW(m_tasks, k_run_tasks, 0, 0);
    }

    bool has_window(std::string_view label) override {
        return on_main_thread([&] { return m_windows.contains(std::string(label)); });
    }

    std::expected<void, std::string> create_window(const shell::window_setup& setup) override {
        return on_main_thread([&] { return make_window(setup); });
    }

    void close_window(std::string_view label) override {
        // A window can be destroyed only by the thread that created it. The label is copied
        // because the caller's text may be gone when the task runs, and an unknown label is
        // ignored.
        post([this, label = std::string(label)] {
            if (auto found = m_windows.find(label); found != m_windows.end())
                ::DestroyWindow(found->second);
        });
    }

    bool focus_window(std::string_view label) override {
        return window_call(label, "focus", [](HWND window) { ::SetForegroundWindow(window); });
    }

    bool unminimize_window(std::string_view label) override {
        // The call is journaled even when the window is not minimized; only the restore depends on
        // it.
        return window_call(label, "unminimize", [](HWND window) {
            if (::IsIconic(window))
                ::ShowWindow(window, SW_RESTORE);
        });
    }

    std::expected<bool, std::string> is_fullscreen(std::string_view label) override {
        // Asked before taking m_mutex. has_window may post a task and wait for the main thread,
        // and both need that mutex, so holding it here would deadlock.
        if (!has_window(label))
            return std::unexpected("window not found");
        std::lock_guard lock(m_mutex);
        // A window whose flag was never set gets a new entry, which is false.
        return m_fullscreen[std::string(label)];
    }

    std::expected<void, std::string> set_fullscreen(std::string_view label, bool on) override {
        if (!has_window(label))
            return std::unexpected("window not found");
        std::lock_guard lock(m_mutex);
        // Only the flag is kept; the real window does not change size.
        m_fullscreen[std::string(label)] = on;
        return {};
    }

    void when_page_loaded(std::string_view, std::function<void()> task) override {
        // There is no page to wait for, so the task is simply queued for the main thread.
        post(std::move(task));
    }

    void evaluate_script(std::string_view label, std::string script) override {
        record({{"event", "script"}, {"label", label}, {"script", script}});
    }

    std::expected<void, std::string> open_externally(std::string_view address) override {
        record({{"event", "open"}, {"address", address}});
        return {};
    }

private:
    template <typename Call>
    auto on_main_thread(Call call) -> decltype(call()) {
        // On the main thread the call must run directly: posting it and waiting would block the
        // one thread that could run it. From another thread the wait ends only while the message
        // loop is running.
        if (::GetCurrentThreadId() == m_thread)
            return call();
        std::promise<decltype(call())> done;
        auto answer = done.get_future();
        // Capturing by reference is sound because this function does not return until the task has
        // set its value.
        post([&] { done.set_value(call()); });
        return answer.get();
    }

    // Finds the window, journals the request and acts on it in one step on the main thread. An
    // unknown label returns false and writes nothing.
    template <typename Action>
    bool window_call(std::string_view label, const char* what, Action action) {
        return on_main_thread([&] {
            auto found = m_windows.find(std::string(label));
            if (found == m_windows.end())
                return false;
            record({{"event", what}, {"label", label}});
            action(found->second);
            return true;
        });
    }

    bool register_classes() {
        WNDCLASSEXW window_class{};
        window_class.cbSize = sizeof window_class;
        window_class.lpfnWndProc = &fake_window_shell::procedure;
        window_class.hInstance = ::GetModuleHandleW(nullptr);
        window_class.lpszClassName = k_window_class;
        WNDCLASSEXW task_class = window_class;
        task_class.lpszClassName = k_task_class;
        return ::RegisterClassExW(&window_class) != 0 && ::RegisterClassExW(&task_class) != 0;
    }

    // Must run on the main thread, which then owns the window. A label already in use or a failed
    // creation returns an error and leaves m_windows as it was.
    std::expected<void, std::string> make_window(const shell::window_setup& setup) {
        if (m_windows.contains(setup.label))
            return std::unexpected("a window labelled " + setup.label + " already exists");
        HWND window = ::CreateWindowExW(
            0, k_window_class, platform::wide_from_utf8(setup.title).c_str(), WS_OVERLAPPEDWINDOW,
            CW_USEDEFAULT, CW_USEDEFAULT, setup.size.width, setup.size.height, nullptr, nullptr,
            ::GetModuleHandleW(nullptr), this);
        if (!window)
            return std::unexpected("cannot create the window " + setup.label);
        m_windows[setup.label] = window;
        ::ShowWindow(window, setup.maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
        record({{"event", "window"}, {"label", setup.label}, {"title", setup.title}});
        return {};
    }

    void window_destroyed(HWND window) {
        // Runs for every destroyed window, however it was closed. With two windows open, closing
        // one leaves an entry and the loop goes on; closing the second posts the quit message.
        std::erase_if(m_windows, [window](const auto& entry) { return entry.second == window; });
        if (m_windows.empty())
            ::PostQuitMessage(0);
    }

    void run_tasks() {
        std::deque<std::function<void()>> tasks;
        {
            std::lock_guard lock(m_mutex);
            // The queue is emptied in one swap so the tasks run without the lock. A task may
            // therefore call post(); what it adds waits for the next message.
            tasks.swap(m_queue);
        }
        for (auto& task : tasks) task();
    }

    void check_quit_file() {
        std::error_code ec;
        // With the error_code overload a failed lookup counts as "not there yet", and the timer
        // tries again.
        if (!std::filesystem::exists(m_quit_file, ec))
            return;
        ::KillTimer(m_tasks, k_quit_timer);
        // DestroyWindow delivers WM_DESTROY before it returns, and that erases the entry from
        // m_windows. Looping over a copy keeps the iteration valid.
        auto windows = m_windows;
        for (const auto& [label, window] : windows) ::DestroyWindow(window);
    }

    // Requests go one at a time: the next only after the host answered.
    void send_next_request() {
        if (m_requests.empty())
            return;
        if (!m_request_lines.is_open())
            m_request_lines.open(m_requests);
        std::string line;
        if (!std::getline(m_request_lines, line))
            return;
        json request = json::parse(line, nullptr, false);
        if (!request.is_object()) {
            record({{"event", "bad-request"}, {"line", line}});
            post([this] { send_next_request(); });
            return;
        }
        if (request.contains("updater")) {
            send_updater_request(request.value("updater", ""));
            return;
        }
        bridge::command_request call;
        call.name = request.value("command", "");
        call.args = request.contains("args") ? request["args"] : json::object();
        call.window_label = "main";
        call.respond = [this, name = call.name](bridge::result answer) {
            if (answer)
                record({{"event", "answer"}, {"command", name}, {"value", *answer}});
            else
                record({{"event", "answer"}, {"command", name}, {"error", answer.error()}});
            post([this] { send_next_request(); });
        };
        if (!m_options.on_command || !m_options.on_command(call))
            call.respond(std::unexpected("Command " + call.name + " not found"));
    }

    // The updater answers on a thread of its own; the record id of a checked
    // update is kept for the download that follows.
    void send_updater_request(const std::string& operation) {
        auto respond = [this, operation](bridge::result answer) {
            if (answer && answer->is_object() && answer->contains("rid"))
                m_update_rid = answer->value("rid", std::uint64_t{0});
            if (answer)
                record({{"event", "answer"}, {"updater", operation}, {"value", *answer}});
            else
                record({{"event", "answer"}, {"updater", operation}, {"error", answer.error()}});
            post([this] { send_next_request(); });
        };
        const auto& hooks = m_options.updater;
        if (operation == "check" && hooks.check) {
            hooks.check(json::object(), std::move(respond));
        } else if (operation == "download_and_install" && hooks.download_and_install) {
            hooks.download_and_install(
                m_update_rid.load(),
                [this](json progress) {
                    record({{"event", "update-progress"}, {"progress", std::move(progress)}});
                },
                std::move(respond));
        } else {
            respond(std::unexpected("no updater operation " + operation));
        }
    }

    // One line per event, each as one append, so a reader never sees half.
    void record(const json& event) {
        if (m_journal.empty())
            return;
        // dump() escapes line breaks inside texts, so an event stays on one line. Invalid UTF-8 is
        // replaced, where the default would throw.
        const std::string line = event.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
        std::lock_guard lock(m_journal_mutex);
        std::ofstream(m_journal, std::ios::binary | std::ios::app) << line << std::flush;
    }

    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
        // The first message that carries the creation argument; the object is stored with the
        // window for all later ones. Messages sent before it find no object and get the default
        // handling.
        if (message == WM_NCCREATE) {
            auto* create = reinterpret_cast<CREATESTRUCTW*>(l);
            ::SetWindowLongPtrW(window, GWLP_USERDATA,
                                reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        auto* self =
            reinterpret_cast<fake_window_shell*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self) {
            switch (message) {
                case k_run_tasks:
                    self->run_tasks();
                    return 0;
                case WM_TIMER:
                    self->check_quit_file();
                    return 0;
                case WM_DESTROY:
                    // The task window is not in m_windows and must not count as a user's window
                    // closing.
                    if (window != self->m_tasks)
                        self->window_destroyed(window);
                    return 0;
                default:
                    break;
            }
        }
        return ::DefWindowProcW(window, message, w, l);
    }

    shell::shell_options m_options;
    std::filesystem::path m_journal;
    std::filesystem::path m_requests;
    std::filesystem::path m_quit_file;
    std::ifstream m_request_lines;
    std::atomic<std::uint64_t> m_update_rid = 0;
    DWORD m_thread = 0;
    HWND m_tasks = nullptr;
    std::map<std::string, HWND, std::less<>> m_windows;  // main thread only
    // Guarded by m_mutex, as is the queue below.
    std::map<std::string, bool> m_fullscreen;
    std::deque<std::function<void()>> m_queue;
    std::mutex m_mutex;
    std::mutex m_journal_mutex;
};

}  // namespace
}  // namespace brenwick::test

BRENWICK_MODULE_BUILD_ENTRY()

BRENWICK_MODULE_EXPORT brenwick::shell::window_shell* brenwick_shell_create(
    brenwick::shell::shell_options* options) {
    // The options are moved out of the caller's object, which should not be relied on afterwards.
    // The shell is allocated with new and passes to the caller.
    return new brenwick::test::fake_window_shell(std::move(*options));
}

// Needs no runtime, so it reports one as present; `description` must point to a string.
BRENWICK_MODULE_EXPORT bool brenwick_shell_runtime(std::string* description) {
    *description = "the test shell (no webview)";
    return true;
}
