// Sharing a recommendation: the desktop puts the text, link and title on
// the clipboard and tells the user to paste it (on Windows a PowerShell
// script does both).
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "shell/shell.h"

namespace brenwick::services {

// The thirteen-line share script with the three values escaped for
// double-quoted PowerShell strings (line feeds converted in `text` only).
std::string share_script(std::string_view url, std::string_view title, std::string_view text);

// Has `desktop` share (on Windows: starts PowerShell on the share script)
// and returns once that has started. Fails with "공유 실패: " + the cause.
std::expected<void, std::string> share_url(shell::desktop_operations& desktop, std::string_view url,
                                           std::string_view title, std::string_view text);

}  // namespace brenwick::services
