// A message for the user when the program cannot go on and has no window
// of its own to show it in.
#pragma once

#include <string_view>

namespace brenwick::platform {

// Windows: a modal error box with `title` and `text`, returning once the
// user has closed it. POSIX: nothing (the desktop's dialogs live in the
// window shell, which may be what failed; the text goes to standard error
// as the start-up failure).
void show_error_box(std::string_view title, std::string_view text);

}  // namespace brenwick::platform
