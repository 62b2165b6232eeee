// A window shell that records what the host asks of it. Posted tasks and
// page-loaded tasks wait in queues until the test runs them, as the main
// thread would.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "shell/shell.h"

namespace brenwick::test {

class fake_shell final : public shell::window_shell {
public:
    // Windows that exist; "main" by default.
    std::set<std::string, std::less<>> windows{"main"};

    // Every request in order: "focus main", "unminimize main",
    // "evaluate main <script>", "when_page_loaded main".
    std::vector<std::string> events() {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

    std::vector<std::string> scripts() {
        std::lock_guard lock(m_mutex);
        return m_scripts;
    }

    // Blocks until `count` tasks have been posted in all.
    void wait_for_posts(std::size_t count) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_posted_total >= count; });
    }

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
        return windows.contains(label);
    }

    std::expected<void, std::string> create_window(const shell::window_setup&) override {
        return {};
    }

    void close_window(std::string_view) override {}

    bool focus_window(std::string_view label) override { return record("focus", label); }

    bool unminimize_window(std::string_view label) override { return record("unminimize", label); }

    std::expected<bool, std::string> is_fullscreen(std::string_view) override { return false; }

    std::expected<void, std::string> set_fullscreen(std::string_view, bool) override { return {}; }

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
    std::size_t m_posted_total = 0;
    bool m_page_loaded = false;
};

}  // namespace brenwick::test
