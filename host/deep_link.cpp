#include "host/deep_link.h"

#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stop_token>
#include <utility>

#include "host/log.h"

namespace brenwick {
namespace {

// U+2028 and U+2029 in UTF-8. Older script engines end a string literal at
// them, so they are escaped even though current ones accept them.
constexpr std::string_view k_line_separator = "\xE2\x80\xA8";
constexpr std::string_view k_paragraph_separator = "\xE2\x80\xA9";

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

bool is_deep_link(std::string_view text) {
    return text.starts_with(k_deep_link_prefix);
}

bool is_login_link(std::string_view text) {
    return text.starts_with(k_login_link_prefix);
}

std::optional<std::string_view> login_query(std::string_view text) {
    if (!is_login_link(text))
        return std::nullopt;
    const auto first = text.find('?');
    if (first == std::string_view::npos)
        return std::nullopt;
    const auto rest = text.substr(first + 1);
    return rest.substr(0, rest.find('?'));
}

std::string escape_js_single_quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8 + 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\'') {
            out += "\\'";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (text.substr(i).starts_with(k_line_separator)) {
            out += "\\u2028";
            i += k_line_separator.size() - 1;
        } else if (text.substr(i).starts_with(k_paragraph_separator)) {
            out += "\\u2029";
            i += k_paragraph_separator.size() - 1;
        } else {
            out += c;
        }
    }
    return out;
}

std::string delivery_script(std::string_view query) {
    return "window.handleDeepLink('" + escape_js_single_quoted(query) + "');";
}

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
