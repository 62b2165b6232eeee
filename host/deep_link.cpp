#include "host/deep_link.h"

#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stop_token>
#include <utility>

#include "host/log.h"

namespace brenwick {
namespace {

// The addresses of a received-address notification, or nothing when the
// payload is not a JSON array of texts.
std::optional<nlohmann::json> parse_address_list(std::string_view payload) {
    auto list = nlohmann::json::parse(payload, nullptr, /*allow_exceptions=*/false);
    if (!list.is_array())
        return std::nullopt;
    for (const auto& item : list) {
        if (!item.is_string())
            return std::nullopt;
    }
    return list;
}

}  // namespace

void deliver_query(shell::window_shell& shell, std::string_view query) {
    if (!shell.has_window(k_main_window))
        return;
    shell.evaluate_script(k_main_window, delivery_script(query));
}

void deliver_query_when_loaded(shell::window_shell& shell, std::string query) {
    if (!shell.has_window(k_main_window))
        return;
    auto* target = &shell;
    shell.when_page_loaded(k_main_window,
                           [target, query = std::move(query)] { deliver_query(*target, query); });
}

void delayed_deliveries::add(shell::window_shell& shell, std::string query,
                             std::chrono::milliseconds delay) {
    auto* target = &shell;
    m_threads.emplace_back([target, query = std::move(query), delay](std::stop_token stop) {
        std::mutex mutex;
        std::condition_variable_any wake;
        std::unique_lock lock(mutex);
        // Nothing notifies `wake`: the wait ends at the delay or at a stop.
        (void)wake.wait_for(lock, stop, delay, [] { return false; });
        if (stop.stop_requested())
            return;
        // The pause runs out on this thread; the page may still be loading.
        target->post([target, query] { deliver_query_when_loaded(*target, query); });
    });
}

delayed_deliveries scan_command_line(shell::window_shell& shell,
                                     const std::vector<std::string>& args,
                                     std::chrono::milliseconds delay) {
    log_line("명령줄 인자: " + quoted_list(args));
    delayed_deliveries pending;
    for (const auto& arg : args) {
        if (is_deep_link(arg))
            log_line("딥링크 발견: " + arg);
        if (const auto query = login_query(arg))
            pending.add(shell, std::string(*query), delay);
    }
    return pending;
}

void handle_second_instance(shell::window_shell& shell, const std::vector<std::string>& args) {
    log_line("단일 인스턴스: 새 인스턴스 시도, args: " + quoted_list(args));
    if (shell.has_window(k_main_window)) {
        // Outcomes are ignored: a window manager may refuse either request.
        (void)shell.focus_window(k_main_window);
        (void)shell.unminimize_window(k_main_window);
    }
    for (const auto& arg : args) {
        if (const auto query = login_query(arg))
            deliver_query_when_loaded(shell, std::string(*query));
    }
}

void handle_open_url(shell::window_shell& shell, std::string_view payload) {
    try {
        const auto list = parse_address_list(payload);
        if (!list)
            return;
        log_line("딥링크 수신(on_open_url): " +
                 list->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        if (list->empty())
            return;
        const auto& first = list->front().get_ref<const std::string&>();
        log_line("URL: " + first);
        if (const auto query = login_query(first))
            deliver_query_when_loaded(shell, std::string(*query));
    } catch (const std::exception&) {
        // Called by the shell's notification: nothing may escape into it.
    }
}

}  // namespace brenwick
