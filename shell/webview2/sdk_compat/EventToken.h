// The WebView2 SDK includes "EventToken.h" as the Windows SDK spells it;
// MinGW-w64 ships the same declarations in lower case.
#pragma once
#include <eventtoken.h>
