// The WebView2 backend's lines for the program's log.
#pragma once

#include <string_view>

#include "shell/shell_log.h"

namespace brenwick::shell::webview2 {

// Writes "webview2: " + `line` as one line of the program's log.
inline void shell_log(const shell_options& options, std::string_view line) {
    backend_log(options, "webview2", line);
}

}  // namespace brenwick::shell::webview2
