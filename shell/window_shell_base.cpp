#include "shell/window_shell_base.h"

#include <utility>

#include "platform/startup_trace.h"

namespace brenwick::shell {
namespace {

std::unexpected<std::string> window_not_found(std::string_view label) {
    return std::unexpected("window not found: " + std::string(label));
}

// A trailing `undefined` keeps a returned promise from being reported as
// an unsupported or failed result.
std::string without_value(std::string script) {
    script += "\n; undefined";
    return script;
}

}  // namespace

window_shell_base::window_shell_base(shell_options options)
    : m_options(std::move(options)), m_main_thread(std::this_thread::get_id()) {}

std::expected<int, std::string> window_shell_base::run() {
    m_main_thread = std::this_thread::get_id();
    if (auto started = start_toolkit(); !started)
        return std::unexpected(started.error());
    for (const auto& setup : m_options.windows) {
        if (auto created = create_window_now(setup); !created) {
            return std::unexpected("failed to create the window \"" + setup.label +
                                   "\": " + created.error());
        }
    }
    platform::trace_startup("window created");
    initial_windows_made();
    if (m_options.on_ready)
        m_options.on_ready();
    if (no_windows())
        return 0;
    m_running = true;
    auto status = run_loop();
    m_running = false;
    return status;
}

std::expected<void, std::string> window_shell_base::create_window_now(const window_setup& setup) {
    if (m_windows.contains(setup.label)) {
        return std::unexpected("the label \"" + setup.label +
                               "\" is still in use by another window");
    }
    const bool app_window = setup.url.starts_with(m_options.main_page_url);
    auto made = make_window(setup, app_window);
    if (!made)
        return std::unexpected(made.error());
    auto record = std::move(*made);
    record->label = setup.label;
    record->app_window = app_window;
    window_record& placed = *m_windows.emplace(setup.label, std::move(record)).first->second;
    show_window(placed, setup);
    return {};
}

void window_shell_base::page_load_started(window_record& window) {
    window.loaded = false;
}

void window_shell_base::page_loaded(window_record& window) {
    window.loaded = true;
    auto tasks = std::move(window.on_loaded);
    window.on_loaded.clear();
    for (auto& task : tasks) task();
}

void window_shell_base::window_destroyed(std::string_view label) {
    if (auto it = m_windows.find(label); it != m_windows.end())
        m_windows.erase(it);
    // The program ends with its last window.
    if (m_windows.empty() && m_running)
        quit_loop();
}

window_record* window_shell_base::find(std::string_view label) {
    auto it = m_windows.find(label);
    return it == m_windows.end() ? nullptr : it->second.get();
}

window_record* window_shell_base::find_if(
    const std::function<bool(const window_record&)>& matches) {
    for (auto& [label, window] : m_windows) {
        if (matches(*window))
            return window.get();
    }
    return nullptr;
}

void window_shell_base::for_each_window(const std::function<void(window_record&)>& visit) {
    for (auto& [label, window] : m_windows) visit(*window);
}

message_sender window_shell_base::sender_of(const window_record* window) {
    if (!window)
        return {};
    return {window->label, window->app_window && shows_app_page(*window)};
}

std::string window_shell_base::any_label() const {
    return m_windows.empty() ? std::string() : m_windows.begin()->first;
}

bool window_shell_base::has_window(std::string_view label) {
    return on_main<bool>([&] { return find(label) != nullptr; });
}

std::expected<void, std::string> window_shell_base::create_window(const window_setup& setup) {
    return on_main<std::expected<void, std::string>>([&] { return create_window_now(setup); });
}

void window_shell_base::close_window(std::string_view label) {
    post([this, label = std::string(label)] {
        if (auto* window = find(label))
            close_native(*window);
    });
}

bool window_shell_base::focus_window(std::string_view label) {
    return on_main<bool>([&] {
        auto* window = find(label);
        if (window)
            focus_native(*window);
        return window != nullptr;
    });
}

bool window_shell_base::unminimize_window(std::string_view label) {
    return on_main<bool>([&] {
        auto* window = find(label);
        if (window)
            unminimize_native(*window);
        return window != nullptr;
    });
}

std::expected<bool, std::string> window_shell_base::is_fullscreen(std::string_view label) {
    return on_main<std::expected<bool, std::string>>([&]() -> std::expected<bool, std::string> {
        auto* window = find(label);
        if (!window)
            return window_not_found(label);
        return window->fullscreen;
    });
}

std::expected<void, std::string> window_shell_base::set_fullscreen(std::string_view label,
                                                                   bool on) {
    return on_main<std::expected<void, std::string>>([&]() -> std::expected<void, std::string> {
        auto* window = find(label);
        if (!window)
            return window_not_found(label);
        apply_fullscreen(*window, on);
        return {};
    });
}

void window_shell_base::when_page_loaded(std::string_view label, std::function<void()> task) {
    post([this, label = std::string(label), task = std::move(task)]() mutable {
        auto* window = find(label);
        if (!window)
            return;
        if (window->loaded)
            task();
        else
            window->on_loaded.push_back(std::move(task));
    });
}

void window_shell_base::evaluate_script(std::string_view label, std::string script) {
    post([this, label = std::string(label), script = std::move(script)] {
        auto* window = find(label);
        // The window made for the app page speaks only to the app page.
        if (!window || (window->app_window && !shows_app_page(*window)))
            return;
        evaluate_native(*window, without_value(script));
    });
}

void window_shell_base::evaluate_in_bridge(std::string_view label, std::string script) {
    post([this, label = std::string(label), script = std::move(script)] {
        auto* window = find(label);
        if (!window || !window->app_window || !shows_app_page(*window))
            return;
        evaluate_bridge_native(*window, without_value(script));
    });
}

void window_shell_base::deliver_bridge_event(std::string_view window_label, std::string script) {
    evaluate_in_bridge(window_label, std::move(script));
}

}  // namespace brenwick::shell
