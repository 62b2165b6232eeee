// window_probe TITLE SECONDS
//
// Waits up to SECONDS for a dialog box (class "#32770") titled TITLE,
// prints its static texts as UTF-8, one per line, then presses its default
// button (Enter) and exits 0. Exits 1 when no such dialog appeared.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/command_line.h"
#include "platform/standard_output.h"
#include "platform/win32/wide_text.h"

namespace {

std::wstring class_of(HWND hwnd) {
    wchar_t name[64] = {};
    ::GetClassNameW(hwnd, name, 64);
    return name;
}

std::wstring text_of(HWND hwnd) {
    const int length = ::GetWindowTextLengthW(hwnd);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int got = ::GetWindowTextW(hwnd, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
    return text;
}

struct search {
    std::wstring title;
    HWND found = nullptr;
};

BOOL CALLBACK find_dialog(HWND hwnd, LPARAM data) {
    auto* wanted = reinterpret_cast<search*>(data);
    if (class_of(hwnd) == L"#32770" && text_of(hwnd) == wanted->title && ::IsWindowVisible(hwnd)) {
        wanted->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK collect_static(HWND hwnd, LPARAM data) {
    if (_wcsicmp(class_of(hwnd).c_str(), L"Static") == 0) {
        const std::wstring text = text_of(hwnd);
        if (!text.empty())
            reinterpret_cast<std::vector<std::wstring>*>(data)->push_back(text);
    }
    return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args = brenwick::platform::command_line_arguments(argc, argv);
    if (args.size() != 3) {
        std::fputs("usage: window_probe TITLE SECONDS\n", stderr);
        return 2;
    }
    search wanted{brenwick::platform::wide_from_utf8(args[1])};
    const DWORD deadline = ::GetTickCount() + static_cast<DWORD>(std::atoi(args[2].c_str())) * 1000;
    while (!wanted.found && ::GetTickCount() < deadline) {
        ::EnumWindows(find_dialog, reinterpret_cast<LPARAM>(&wanted));
        if (!wanted.found)
            ::Sleep(100);
    }
    if (!wanted.found)
        return 1;
    std::vector<std::wstring> texts;
    ::EnumChildWindows(wanted.found, collect_static, reinterpret_cast<LPARAM>(&texts));
    std::string out;
    for (const auto& text : texts) out += brenwick::platform::utf8_from_wide(text) + "\n";
    brenwick::platform::write_standard_output(out);
    // The default button, as Enter would press it.
    ::PostMessageW(wanted.found, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    return 0;
}
