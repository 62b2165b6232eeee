// Rules of Windows path text that hold on any platform. They work on UTF-8
// text, so the same function serves the Windows program and is tested on
// every build.
#pragma once

#include <string>
#include <string_view>

namespace brenwick {

// `path` without its extended-length prefix when the ordinary form names the
// same file: "\\?\C:\dir\a.exe" becomes "C:\dir\a.exe" and
// "\\?\UNC\server\share\a.exe" (any case of "UNC") becomes
// "\\server\share\a.exe". The prefix stays whenever it is what makes the
// path mean what it means:
// - the ordinary form would be MAX_PATH (260 UTF-16 units) or longer;
// - a part is empty, ".", "..", ends in "." or " ", holds a control
//   character or one of < > : " / | ? * (":" would name a stream), or is a
//   device name with or without an extension (CON, PRN, AUX, NUL, CONIN$,
//   CONOUT$, COM0-COM9, LPT0-LPT9, and COM/LPT with a superscript 1, 2 or 3);
// - "\\?\UNC\server" without a share, and every other extended form
//   (volume names, "\\?\GLOBALROOT\...").
// A path without the prefix comes back unchanged.
std::string without_extended_length_prefix(std::string_view path);

}  // namespace brenwick
