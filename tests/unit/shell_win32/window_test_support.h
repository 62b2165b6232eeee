// What the WebView2 window's tests share: the launcher's options on the
// fake runtime, a poller on the thread's message loop, and the windows and
// message boxes of this thread as the shell made them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fake_webview2_runtime.h"
#include "platform/utf8_path.h"
#include "platform/win32/wide_text.h"
#include "shell/webview2/creation_retry.h"
#include "shell/webview2/webview2_shell.h"
#include "shell/webview2/window_keys.h"

namespace brenwick::shell::webview2::window_tests {

inline constexpr std::string_view k_main_page = "http://app.localhost/index.html";
// "<!doctype html><title>t</title><p>page</p>", Brotli-compressed.
inline constexpr std::uint8_t k_page_brotli[] = {
    0x1b, 0x29, 0x00, 0x30, 0x8c, 0x94, 0xac, 0xfd, 0x81, 0x11, 0x2a, 0xbd, 0x5e,
    0xe0, 0x92, 0xc7, 0x87, 0x0e, 0x94, 0x71, 0xc0, 0xbe, 0x9a, 0xc8, 0xba, 0xd1,
    0xab, 0xe4, 0x27, 0x19, 0x28, 0x3c, 0x5e, 0xbd, 0x8d, 0x0c, 0x39, 0x02};

// The shell's top-level windows on this thread.
inline int shell_windows() {
    int count = 0;
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND hwnd, LPARAM counted) -> BOOL {
            wchar_t name[64] = {};
            ::GetClassNameW(hwnd, name, 64);
            if (std::wstring_view(name) == L"BrenwickWebViewWindow")
                ++*reinterpret_cast<int*>(counted);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&count));
    return count;
}

// Runs `check` every 20 ms from the thread's message loop until it returns
// true.
class poller final {
public:
    explicit poller(std::function<bool()> check) {
        current() = std::move(check);
        m_timer = ::SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR timer, DWORD) {
            if (current() && current()()) {
                ::KillTimer(nullptr, timer);
                current() = nullptr;
            }
        });
    }
    ~poller() {
        ::KillTimer(nullptr, m_timer);
        current() = nullptr;
    }
    poller(const poller&) = delete;
    poller& operator=(const poller&) = delete;

private:
    static std::function<bool()>& current() {
        static std::function<bool()> check;
        return check;
    }
    UINT_PTR m_timer = 0;
};

// What a test that acts in numbered steps polls: `tick`, until it answers
// true. Past 20 s it records "timed out at step <step>" in `seen` instead
// and runs `give_up`, which must end the shell's loop: a step that never
// comes fails the test rather than hanging it.
inline std::function<bool()> in_steps(const int& step, std::vector<std::string>& seen,
                                      std::function<void()> give_up, std::function<bool()> tick) {
    return [deadline = ::GetTickCount64() + 20000, &step, &seen, give_up = std::move(give_up),
            tick = std::move(tick)] {
        if (::GetTickCount64() > deadline) {
            seen.emplace_back("timed out at step " + std::to_string(step));
            give_up();
            return true;
        }
        return tick();
    };
}

// The start-up trace's phases, in the order they came.
inline std::vector<std::string> traced_phases(const std::string& written) {
    std::vector<std::string> phases;
    std::size_t start = 0;
    while (start < written.size()) {
        auto end = written.find('\n', start);
        if (end == std::string::npos)
            end = written.size();
        const std::string_view line(written.data() + start, end - start);
        // "startup-trace 12.3 ms <phase>"
        if (line.starts_with("startup-trace ")) {
            if (const auto unit = line.find(" ms "); unit != std::string_view::npos)
                phases.emplace_back(line.substr(unit + 4));
        }
        start = end + 1;
    }
    return phases;
}

// A shell on the fake runtime with the launcher's window, as the program
// starts it.
inline shell_options launcher_options() {
    shell_options options;
    options.identifier = "net.velmora.brenwick.test";
    options.main_page_url = std::string(k_main_page);
    options.page_brotli.assign(std::begin(k_page_brotli), std::end(k_page_brotli));
    window_setup main;
    main.label = "main";
    main.title = "브렌윅";
    main.url = std::string(k_main_page);
    options.windows.push_back(main);
    options.on_command = [](const command_request&) { return false; };
    options.open_allowed = [](std::string_view) { return false; };
    return options;
}

inline runtime_finder fake_runtime_finder() {
    return [] {
        return std::expected<create_environment_fn, runtime_failure>(&fake::create_environment);
    };
}

// The fake controller of the window titled `title`, once it has one.
inline fake::controller* controller_of(const wchar_t* title) {
    // This thread's window: tests running at once share Wine's desktop.
    struct search {
        const wchar_t* title;
        HWND found = nullptr;
    } wanted{title};
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND candidate, LPARAM context) -> BOOL {
            auto& looking = *reinterpret_cast<search*>(context);
            wchar_t name[64] = {};
            wchar_t text[64] = {};
            ::GetClassNameW(candidate, name, 64);
            ::GetWindowTextW(candidate, text, 64);
            if (std::wstring_view(name) != L"BrenwickWebViewWindow" ||
                std::wstring_view(text) != looking.title)
                return TRUE;
            looking.found = candidate;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&wanted));
    const HWND hwnd = wanted.found;
    for (auto& made : fake::runtime().controllers) {
        if (made->parent == hwnd && !made->closed)
            return made.get();
    }
    return nullptr;
}

// The shell's message box on screen on this thread (tests running at once
// share Wine's desktop), or none.
inline HWND shown_message_box() {
    HWND box = nullptr;
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND hwnd, LPARAM found) -> BOOL {
            wchar_t name[16] = {};
            ::GetClassNameW(hwnd, name, 16);
            if (std::wstring_view(name) != L"#32770" || !::IsWindowVisible(hwnd))
                return TRUE;
            *reinterpret_cast<HWND*>(found) = hwnd;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&box));
    return box;
}

// The text of the shell's message box on screen, closed with `button`;
// empty when none is shown.
inline std::string answer_message_box(int button = IDOK) {
    const HWND box = shown_message_box();
    if (!box)
        return {};
    wchar_t text[2048] = {};
    ::GetDlgItemTextW(box, 0xFFFF, text, 2048);
    ::PostMessageW(box, WM_COMMAND, static_cast<WPARAM>(button), 0);
    const std::string utf8 = platform::utf8_from_wide(text);
    return utf8.empty() ? std::string("(empty)") : utf8;
}

inline int count_of(const std::vector<std::string>& events, std::string_view wanted) {
    return static_cast<int>(std::count(events.begin(), events.end(), wanted));
}

// Whether one of the shell's message boxes is on screen (on this thread).
inline bool message_box_shown() {
    return shown_message_box() != nullptr;
}

}  // namespace brenwick::shell::webview2::window_tests
