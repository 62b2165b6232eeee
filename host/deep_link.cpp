#include "host/deep_link.h"

#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <utility>
#include <vector>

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

// Plain threads and a flag rather than std::jthread, which not every
// standard library this program is built with has yet.
struct delayed_deliveries::waiting {
    std::mutex mutex;
    std::condition_variable wake;
    bool cancelled = false;  // under `mutex`
    std::vector<std::thread> threads;

    waiting() = default;
    waiting(const waiting&) = delete;
    waiting& operator=(const waiting&) = delete;

    // Cancels the deliveries still waiting and joins every thread.
    ~waiting() {
        {
            const std::lock_guard lock(mutex);
            cancelled = true;
        }
        wake.notify_all();
        for (auto& thread : threads) thread.join();
    }
};

delayed_deliveries::delayed_deliveries() = default;
delayed_deliveries::delayed_deliveries(delayed_deliveries&&) noexcept = default;
delayed_deliveries& delayed_deliveries::operator=(delayed_deliveries&&) noexcept = default;
delayed_deliveries::~delayed_deliveries() = default;

std::size_t delayed_deliveries::size() const {
    return m_waiting ? m_waiting->threads.size() : 0;
}

void delayed_deliveries::add(shell::window_shell& shell, std::string query,
                             std::chrono::milliseconds delay) {
    if (!m_waiting)
        m_waiting = std::make_unique<waiting>();
    auto* target = &shell;
    auto* state = m_waiting.get();
    m_waiting->threads.emplace_back([target, state, query = std::move(query), delay] {
        {
            std::unique_lock lock(state->mutex);
            // Only a cancellation notifies `wake`; the predicate also
            // covers one that came before this thread began to wait.
            if (state->wake.wait_for(lock, delay, [state] { return state->cancelled; }))
                return;
        }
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
