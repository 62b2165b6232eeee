// The windows' icon: the logo drawn at the size Windows asks for.
#pragma once

#include "shell/webview2/com.h"

namespace brenwick::shell::webview2 {

// The logo as an icon of `size` pixels (32-bit colour with alpha), or the
// system's application icon when it cannot be made.
HICON logo_icon(int size);

}  // namespace brenwick::shell::webview2
