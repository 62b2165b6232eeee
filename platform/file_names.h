// Names of the files a tool saves or downloads: what the desktop would run
// or interpret is refused, and characters that hide what a name says are
// removed. Windows refuses the kinds SmartScreen treats as dangerous
// (programs, scripts, shortcuts, installers, settings files) and the folder
// settings files; a Linux desktop refuses launchers, shell scripts,
// self-running archives and hidden (dot) files.
#pragma once

#include <string>
#include <string_view>

namespace brenwick::platform {

// `name` without control characters (U+0000-U+001F, U+007F-U+009F) and the
// invisible formatting ones that can make a name read otherwise: the
// bidirectional marks, embeddings, overrides and isolates, the zero-width
// characters and the byte-order mark. Invalid UTF-8 becomes U+FFFD.
std::string without_hidden_characters(std::string_view name);

// Why this desktop would run or interpret a file called `name` (a final
// name component, already without hidden characters), in Korean, or an
// empty text when it would not. Compared case-insensitively after
// trailing dots and spaces are removed, as Windows drops them; only the
// last extension counts ("photo.jpg.exe" is a program).
std::string runnable_name_reason(std::string_view name);

}  // namespace brenwick::platform
