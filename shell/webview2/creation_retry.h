// Whether a failed start of the runtime's environment or of a window's
// webview is tried again. A controller whose creation fails may belong to
// an environment whose runtime version an update removed, and a program
// started right after it closed finds the previous run's browser process
// still holding the user data folder (0x800700AA) for a moment: both pass
// when a new environment is made a little later. A folder in use with
// other settings (ERROR_INVALID_STATE) does not pass by waiting.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "shell/webview2/com.h"

namespace brenwick::shell::webview2 {

// How many environments the shell makes for one failing creation before it
// gives up: the first and three more.
inline constexpr int k_creation_attempts = 4;

// The pause before attempt `attempt` + 1 after `attempt` attempts failed
// (attempt >= 1): 250 ms, 500 ms, 1 s, long enough together for a closing
// browser process to let the folder go.
std::chrono::milliseconds creation_pause(int attempt);

// After `failed` attempts in a row, the last with `hr`: the pause before
// the next attempt, or nothing when the shell gives up.
std::optional<std::chrono::milliseconds> next_creation_attempt(HRESULT hr, int failed);

// What the user reads when the webview could not be made: the window
// (none for the environment), the user data folder and the code.
std::string creation_failure_text(const std::string& label, const std::string& user_data_folder,
                                  HRESULT hr);

}  // namespace brenwick::shell::webview2
