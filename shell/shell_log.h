// A window backend's lines for the program's log: the host's log when it
// gave one (standard output and the log file, masked), else standard
// output, one write per line (a closed output is ignored).
#pragma once

#include <string>
#include <string_view>

#include "platform/standard_output.h"
#include "shell/shell.h"

namespace brenwick::shell {

// Writes `backend` + ": " + `line` ("gtk: ...", "webview2: ...") as one
// line of the program's log.
inline void backend_log(const shell_options& options, std::string_view backend,
                        std::string_view line) {
    std::string whole(backend);
    whole.append(": ").append(line);
    if (options.log) {
        options.log(whole);
        return;
    }
    whole.push_back('\n');
    (void)platform::write_standard_output(whole);
}

}  // namespace brenwick::shell
