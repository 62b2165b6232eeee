#include "platform/error_box.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/win32/wide_text.h"

namespace brenwick::platform {

void show_error_box(std::string_view title, std::string_view text) {
    const std::wstring wide_title = wide_from_utf8(title);
    const std::wstring wide_text = wide_from_utf8(text);
    (void)::MessageBoxW(nullptr, wide_text.c_str(), wide_title.c_str(),
                        MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace brenwick::platform
