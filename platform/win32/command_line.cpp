// Windows hands a program one command line, and the C runtime's argv is
// that line split and converted through the ANSI code page, which turns
// Korean text into question marks under most system locales. The line is
// read as UTF-16 instead and split by CommandLineToArgvW, which follows the
// same rules as the runtime's splitter (quotes, backslashes before a
// quote).
#include "platform/command_line.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "platform/win32/wide_text.h"
#include "platform/win32/win32_handles.h"

namespace brenwick::platform {

std::vector<std::string> command_line_arguments(int /*argc*/, char** /*argv*/) {
    int count = 0;
    local_memory<wchar_t*> arguments(::CommandLineToArgvW(::GetCommandLineW(), &count));
    std::vector<std::string> out;
    if (!arguments)
        return out;
    out.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) out.push_back(utf8_from_wide(arguments.get()[i]));
    return out;
}

}  // namespace brenwick::platform
