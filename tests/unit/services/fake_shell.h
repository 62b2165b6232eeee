// A window shell for tests: windows are labels in memory.
#pragma once

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "shell/shell.h"

namespace brenwick::test {

// A window shell that keeps labels in memory. A closed window keeps its
// label for a few more `has_window` questions, as the GTK shell does until
// the window is destroyed.
class fake_shell : public shell::window_shell {
public:
    std::expected<int, std::string> run() override { return 0; }
    void post(std::function<void()> task) override { task(); }
    bool has_window(std::string_view label) override {
        const std::lock_guard lock(m_mutex);
        auto it = std::find(m_labels.begin(), m_labels.end(), label);
        if (it == m_labels.end()) {
            return false;
        }
        if (m_closing.contains(std::string(label)) && --m_closing[std::string(label)] <= 0) {
            m_closing.erase(std::string(label));
            m_labels.erase(it);
            return false;
        }
        return true;
    }
    std::expected<void, std::string> create_window(const shell::window_setup& setup) override {
        const std::lock_guard lock(m_mutex);
        if (std::find(m_labels.begin(), m_labels.end(), setup.label) != m_labels.end()) {
            return std::unexpected("the label \"" + setup.label + "\" is still in use by another window");
        }
        m_labels.push_back(setup.label);
        created.push_back(setup);
        return {};
    }
    void close_window(std::string_view label) override {
        const std::lock_guard lock(m_mutex);
        closed.emplace_back(label);
        m_closing[std::string(label)] = release_after;
    }
    bool focus_window(std::string_view) override { return true; }
    bool unminimize_window(std::string_view) override { return true; }
    std::expected<bool, std::string> is_fullscreen(std::string_view label) override {
        if (label != "main") {
            return std::unexpected(std::string("window not found"));
        }
        return fullscreen;
    }
    std::expected<void, std::string> set_fullscreen(std::string_view, bool on) override {
        fullscreen = on;
        return {};
    }
    void when_page_loaded(std::string_view, std::function<void()>) override {}
    void evaluate_script(std::string_view, std::string) override {}
    std::expected<void, std::string> open_externally(std::string_view) override { return {}; }

    void add(const std::string& label) { m_labels.push_back(label); }

    int release_after = 3;  // has_window answers before a closed label goes
    bool fullscreen = false;
    std::vector<shell::window_setup> created;
    std::vector<std::string> closed;

private:
    std::mutex m_mutex;
    std::vector<std::string> m_labels;
    std::map<std::string, int> m_closing;
};

}  // namespace brenwick::test
