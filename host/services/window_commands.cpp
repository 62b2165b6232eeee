#include "host/services/window_commands.h"

#include <thread>

#include "common/url.h"
#include "host/log.h"
#include "platform/file_names.h"

namespace brenwick::services {
namespace {

constexpr std::string_view k_tool_label = "tool";

// The shell drops a label only once its window is destroyed, a moment after
// the close request; waiting here lets the new window take the label.
void wait_for_label_release(shell::window_shell& shell) {
    // The wait polls every 20 ms on a clock that does not jump with system time. Running out of
    // time is not an error here: the caller goes on and create_window decides.
    const auto deadline = std::chrono::steady_clock::now() + tool_label_wait;
    while (shell.has_window(k_tool_label) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace

std::expected<void, std::string> open_tool_window(shell::window_shell& shell, std::string_view url,
                                                  std::string_view title) {
    // The title is the tool's and shows in the title bar and the task bar:
    // nothing in it may make it read otherwise, or break a log line.
    const std::string shown_title = platform::without_hidden_characters(title);
    log_line("=== open_tool_window 호출 ===");
    log_line("URL: " + std::string(url));
    log_line("Title: " + shown_title);
    const bool had_tool = shell.has_window(k_tool_label);
    if (had_tool) {
        log_line("기존 tool 윈도우 닫기");
        shell.close_window(k_tool_label);
    }
    const auto parsed = parse_url(url);
    if (!parsed) {
        log_line("URL 파싱 실패: " + parsed.error());
        return std::unexpected("URL 파싱 실패: " + parsed.error());
    }
    log_line("파싱된 URL: " + parsed->href);
    if (had_tool) {
        wait_for_label_release(shell);
    }
    shell::window_setup setup;
    setup.label = std::string(k_tool_label);
    setup.title = shown_title;
    setup.url = parsed->href;
    setup.size = {1100, 800};
    setup.centered = true;
    if (auto created = shell.create_window(setup); !created) {
        log_line("윈도우 생성 실패: " + created.error());
        return std::unexpected("윈도우 생성 실패: " + created.error());
    }
    log_line("윈도우 생성 성공: \"" + setup.label + "\"");
    return {};
}

std::expected<void, std::string> toggle_fullscreen(shell::window_shell& shell,
                                                   std::string_view window_label) {
    const auto current = shell.is_fullscreen(window_label);
    if (!current) {
        return std::unexpected(current.error());
    }
    // The star reads the stored state; without it the negation would test whether the query
    // succeeded.
    return shell.set_fullscreen(window_label, !*current);
}

}  // namespace brenwick::services
