// The running program's path on Windows, and the rule that turns the
// extended-length form the system may report into the ordinary one.
#pragma once

#include <string>
#include <string_view>

namespace brenwick::platform {

// `path` without its extended-length prefix when the ordinary form names the
// same file: "\\?\C:\dir\a.exe" becomes "C:\dir\a.exe" and
// "\\?\UNC\server\share\a.exe" becomes "\\server\share\a.exe", provided the
// result is shorter than MAX_PATH and no part of it is one that ordinary
// paths change or treat as a device (".", "..", a name ending in a dot or a
// space, CON, NUL, COM1 and the like, an empty part). Anything else comes
// back unchanged.
std::wstring without_extended_prefix(std::wstring_view path);

}  // namespace brenwick::platform
