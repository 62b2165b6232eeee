// The tool window and full screen, carried out by the window shell.
#pragma once

#include <chrono>
#include <expected>
#include <string>
#include <string_view>

#include "shell/shell.h"

namespace brenwick::services {

// How long `open_tool_window` waits for a closed tool window's label to be
// released before it tries to create the new window.
inline constexpr std::chrono::milliseconds tool_label_wait{2000};

// Closes an existing tool window, parses `url` as an absolute URL and opens
// it in the window labelled "tool" (1100 x 800, centred, titled `title`),
// logging each step. Fails with "URL 파싱 실패: " or "윈도우 생성 실패: " + the
// parser's or the shell's text, the same text that is logged.
std::expected<void, std::string> open_tool_window(shell::window_shell& shell, std::string_view url,
                                                  std::string_view title);

// Switches the window labelled `window_label` into or out of full screen.
// Fails with the shell's text.
std::expected<void, std::string> toggle_fullscreen(shell::window_shell& shell,
                                                   std::string_view window_label);

}  // namespace brenwick::services
