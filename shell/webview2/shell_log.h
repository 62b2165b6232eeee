// The backend's lines for the program's log: standard output, one write per
// line, as the host writes its own (a closed output is ignored).
#pragma once

#include <string>
#include <string_view>

#include "platform/standard_output.h"

namespace brenwick::shell::webview2 {

// Writes "webview2: " + `line` and a line feed.
inline void shell_log(std::string_view line) {
    std::string whole = "webview2: ";
    whole.append(line);
    whole.push_back('\n');
    (void)platform::write_standard_output(whole);
}

}  // namespace brenwick::shell::webview2
