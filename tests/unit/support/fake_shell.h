// A window shell for tests: windows are labels in memory, and what the host
// asks of it is recorded. Posted tasks and page-loaded tasks wait in queues
// until the test runs them, as the main thread would.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "shell/shell.h"

namespace brenwick::test {

class fake_shell final : public shell::window_shell {
public:
    // Windows that exist; "main" by default. Set it before the host runs.
    std::set<std::string, std::less<>> windows{"main"};
    // How many `has_window` questions a closed window still answers (the
    // last one of them already "no"), as the GTK shell keeps the label until
    // the window is destroyed.
    int release_after = 3;
    // The state `is_fullscreen` reports and `set_fullscreen` changes.
    bool fullscreen = false;
    // Every window setup `create_window` accepted, in order.
    std::vector<shell::window_setup> created;
    // Every label `close_window` was asked for, in order.
    std::vector<std::string> closed;

    // Adds a window labelled `label`.
    void add(const std::string& label) {
        std::lock_guard lock(m_mutex);
        windows.insert(label);
    }

    // Every request in order: "focus main", "unminimize main",
    // "evaluate main <script>", "when_page_loaded main".
    std::vector<std::string> events() {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

    // The scripts evaluated, in order.
    std::vector<std::string> scripts() {
        std::lock_guard lock(m_mutex);
        return m_scripts;
    }

    // Blocks until `count` tasks have been posted in all.
    void wait_for_posts(std::size_t count) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_posted_total >= count; });
    }

    // How many tasks have been posted in all.
    std::size_t posted_total() {
        std::lock_guard lock(m_mutex);
        return m_posted_total;
    }

    // Runs the posted tasks, as the main loop would.
    void run_posted() {
        for (;;) {
            std::function<void()> task;
            {
                std::lock_guard lock(m_mutex);
                if (m_posted.empty())
                    return;
                task = std::move(m_posted.front());
                m_posted.pop_front();
            }
            task();
        }
    }

    // The main page has finished loading: runs the waiting tasks, and later
    // ones at once.
    void finish_page_load() {
        std::deque<std::function<void()>> waiting;
        {
            std::lock_guard lock(m_mutex);
            m_page_loaded = true;
            waiting.swap(m_page_tasks);
        }
        for (auto& task : waiting) task();
    }

    std::expected<int, std::string> run() override { return 0; }

    void post(std::function<void()> task) override {
        std::lock_guard lock(m_mutex);
        m_posted.push_back(std::move(task));
        ++m_posted_total;
        m_changed.notify_all();
    }

    bool has_window(std::string_view label) override {
        std::lock_guard lock(m_mutex);
        const auto window = windows.find(label);
        if (window == windows.end())
            return false;
        const auto closing = m_closing.find(label);
        if (closing != m_closing.end() && --closing->second <= 0) {
            m_closing.erase(closing);
            windows.erase(window);
            return false;
        }
        return true;
    }

    std::expected<void, std::string> create_window(const shell::window_setup& setup) override {
        std::lock_guard lock(m_mutex);
        if (windows.contains(setup.label)) {
            return std::unexpected("the label \"" + setup.label +
                                   "\" is still in use by another window");
        }
        windows.insert(setup.label);
        created.push_back(setup);
        return {};
    }

    void close_window(std::string_view label) override {
        std::lock_guard lock(m_mutex);
        closed.emplace_back(label);
        m_closing.insert_or_assign(std::string(label), release_after);
    }

    bool focus_window(std::string_view label) override { return record("focus", label); }

    bool unminimize_window(std::string_view label) override { return record("unminimize", label); }

    std::expected<bool, std::string> is_fullscreen(std::string_view label) override {
        std::lock_guard lock(m_mutex);
        if (!windows.contains(label))
            return std::unexpected(std::string("window not found"));
        return fullscreen;
    }

    std::expected<void, std::string> set_fullscreen(std::string_view, bool on) override {
        std::lock_guard lock(m_mutex);
        fullscreen = on;
        return {};
    }

    void when_page_loaded(std::string_view label, std::function<void()> task) override {
        {
            std::lock_guard lock(m_mutex);
            m_events.push_back("when_page_loaded " + std::string(label));
            if (!windows.contains(label))
                return;
            if (!m_page_loaded || label != "main") {
                m_page_tasks.push_back(std::move(task));
                return;
            }
        }
        task();
    }

    void evaluate_script(std::string_view label, std::string script) override {
        std::lock_guard lock(m_mutex);
        m_events.push_back("evaluate " + std::string(label) + " " + script);
        m_scripts.push_back(std::move(script));
    }

    std::expected<void, std::string> open_externally(std::string_view) override { return {}; }

private:
    bool record(std::string_view what, std::string_view label) {
        std::lock_guard lock(m_mutex);
        m_events.push_back(std::string(what) + " " + std::string(label));
        return windows.contains(label);
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_events;
    std::vector<std::string> m_scripts;
    std::deque<std::function<void()>> m_posted;
    std::deque<std::function<void()>> m_page_tasks;
    std::map<std::string, int, std::less<>> m_closing;
    std::size_t m_posted_total = 0;
    bool m_page_loaded = false;
};

}  // namespace brenwick::test
