// The runtime's side of starting up, for tests that run the window shell
// itself: the environment factory the loader DLL exports, and the
// controllers the environment makes. What the runtime does and this copies:
// - Its objects live in a single-threaded apartment: the factory fails at
//   once with CO_E_NOTINITIALIZED on a thread without COM and with
//   RPC_E_CHANGED_MODE on one in the multithreaded apartment.
// - Both creations are asynchronous: the call returns S_OK at once, and the
//   completion handler runs later on the calling thread, from its message
//   loop, never inside the call.
// - CreateCoreWebView2Controller adds the webview's child window to the
//   parent before it returns; Close removes it.
// - Either creation can fail in its call (returning the error, no
//   completion follows) or in its completion (the handler gets the error
//   and no object): a runtime version an update removed, a user data
//   folder a closing browser process still holds (0x800700AA), one in use
//   with other options (ERROR_INVALID_STATE). An environment creation may
//   answer S_OK and the controller's creation fail after it. The tests
//   queue these answers per call and per completion.
// - Each environment creation makes a new environment object; one that
//   failed is never handed back again.
// - NewBrowserVersionAvailable comes on every environment when a newer
//   runtime is installed; an environment keeps its version. Its browser
//   process ends once every webview made from it has closed, and then it
//   raises BrowserProcessExited; only an environment made after that uses
//   the new version.
// - A download runs until the test ends it; a webview that closes takes
//   its downloads' events with it, and the end of the browser process
//   interrupts them (fake_webview2.h, download_operation).
// - A page whose renderer stops answering is reported with ProcessFailed,
//   kind RENDER_PROCESS_UNRESPONSIVE, again every few seconds until the
//   renderer answers; nothing is raised when it does (renderer_hang).
#pragma once

#include <windows.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fake_webview2.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace brenwick::shell::webview2::fake {

// Work the runtime does later on the calling thread: each item runs from
// that thread's message loop (a message to a message-only window of its own).
class later final {
public:
    static void post(std::function<void()> work) {
        state& current = for_this_thread();
        current.work.push_back(std::move(work));
        ::PostMessageW(current.window, WM_APP, 0, 0);
    }

private:
    struct state {
        HWND window = nullptr;
        std::deque<std::function<void()>> work;
    };

    static state& for_this_thread() {
        thread_local state current;
        if (!current.window) {
            static const ATOM registered = [] {
                WNDCLASSEXW window_class{};
                window_class.cbSize = sizeof window_class;
                window_class.lpfnWndProc = run_one;
                window_class.hInstance = ::GetModuleHandleW(nullptr);
                window_class.lpszClassName = L"BrenwickFakeRuntimeLater";
                return ::RegisterClassExW(&window_class);
            }();
            (void)registered;
            current.window =
                ::CreateWindowExW(0, L"BrenwickFakeRuntimeLater", L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                  nullptr, ::GetModuleHandleW(nullptr), nullptr);
        }
        return current;
    }

    static LRESULT CALLBACK run_one(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
        if (message != WM_APP)
            return ::DefWindowProcW(hwnd, message, wparam, lparam);
        state& current = for_this_thread();
        if (!current.work.empty()) {
            auto work = std::move(current.work.front());
            current.work.pop_front();
            work();
        }
        return 0;
    }
};

// A key the runtime reports while the webview has the focus: it raises
// AcceleratorKeyPressed for every key pressed or released with Ctrl or Alt
// held (Alt makes them system keys) and for keys that type no character,
// and waits for the handlers; a handler that sets Handled keeps the key
// from the runtime's own action and from the page. Handled starts FALSE.
class accelerator_key_args final : public object<ICoreWebView2AcceleratorKeyPressedEventArgs,
                                                 IID_ICoreWebView2AcceleratorKeyPressedEventArgs> {
public:
    accelerator_key_args(COREWEBVIEW2_KEY_EVENT_KIND event_kind, UINT key)
        : kind(event_kind), virtual_key(key) {}

    HRESULT STDMETHODCALLTYPE get_KeyEventKind(COREWEBVIEW2_KEY_EVENT_KIND* value) override {
        return give_value(kind, value);
    }
    HRESULT STDMETHODCALLTYPE get_VirtualKey(UINT* value) override {
        return give_value(virtual_key, value);
    }
    FAKE_WV2_UNUSED(get_KeyEventLParam, INT*)
    FAKE_WV2_UNUSED(get_PhysicalKeyStatus, COREWEBVIEW2_PHYSICAL_KEY_STATUS*)
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* value) override {
        return give_value(handled, value);
    }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
        handled = value;
        return S_OK;
    }

    COREWEBVIEW2_KEY_EVENT_KIND kind;
    UINT virtual_key;
    BOOL handled = FALSE;
};

// The keys the runtime acts on as a browser, as its reference lists what
// AreBrowserAcceleratorKeysEnabled = FALSE turns off: find (Ctrl+F, F3),
// print (Ctrl+P), reload (Ctrl+R, F5), zoom (Ctrl with plus, minus or 0),
// the developer tools (F12, Ctrl+Shift+I, J and C), save (Ctrl+S),
// history (Ctrl+H), back and forward (Alt+Left, Alt+Right) and the
// keyboards' browser keys. Editing and movement keys (Ctrl+C, V, X, A, Z,
// Home, End) are never among them. The setting has no effect on the
// AcceleratorKeyPressed event, which comes for every such key anyway.
inline bool is_browser_accelerator(UINT key, bool control, bool shift, bool alt) {
    switch (key) {
        case VK_F3:
        case VK_F5:
        case VK_F12:
        case VK_BROWSER_BACK:
        case VK_BROWSER_FORWARD:
        case VK_BROWSER_REFRESH:
            return true;
        case VK_LEFT:
        case VK_RIGHT:
            return alt && !control;
        case 'F':
        case 'P':
        case 'R':
        case 'S':
        case 'H':
        case VK_OEM_PLUS:
        case VK_OEM_MINUS:
        case '0':
            return control && !alt;
        case 'I':
        case 'J':
        case 'C':
            return control && shift && !alt;
        default:
            return false;
    }
}

// One webview's host: its child window in the parent, and what the code
// asked of it.
class controller final : public object<ICoreWebView2Controller, IID_ICoreWebView2Controller> {
public:
    controller(HWND parent_window, HWND child_window)
        : parent(parent_window), child(child_window), view(make<fake::webview>()) {}

    FAKE_WV2_UNUSED(get_IsVisible, BOOL*)
    HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL value) override {
        visible = value;
        return S_OK;
    }
    FAKE_WV2_UNUSED(get_Bounds, RECT*)
    HRESULT STDMETHODCALLTYPE put_Bounds(RECT value) override {
        bounds = value;
        return S_OK;
    }
    FAKE_WV2_UNUSED(get_ZoomFactor, double*)
    FAKE_WV2_UNUSED(put_ZoomFactor, double)
    FAKE_WV2_UNUSED(add_ZoomFactorChanged, ICoreWebView2ZoomFactorChangedEventHandler*,
                    EventRegistrationToken*)
    FAKE_WV2_UNUSED(remove_ZoomFactorChanged, EventRegistrationToken)
    FAKE_WV2_UNUSED(SetBoundsAndZoomFactor, RECT, double)
    HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON) override {
        ++focus_moves;
        return S_OK;
    }
    FAKE_WV2_UNUSED(add_MoveFocusRequested, ICoreWebView2MoveFocusRequestedEventHandler*,
                    EventRegistrationToken*)
    FAKE_WV2_UNUSED(remove_MoveFocusRequested, EventRegistrationToken)
    FAKE_WV2_UNUSED(add_GotFocus, ICoreWebView2FocusChangedEventHandler*, EventRegistrationToken*)
    FAKE_WV2_UNUSED(remove_GotFocus, EventRegistrationToken)
    FAKE_WV2_UNUSED(add_LostFocus, ICoreWebView2FocusChangedEventHandler*, EventRegistrationToken*)
    FAKE_WV2_UNUSED(remove_LostFocus, EventRegistrationToken)
    HRESULT STDMETHODCALLTYPE
    add_AcceleratorKeyPressed(ICoreWebView2AcceleratorKeyPressedEventHandler* handler,
                              EventRegistrationToken* token) override {
        if (!handler || !token)
            return E_POINTER;
        token->value = ++m_next_token;
        m_key_handlers.emplace_back(
            token->value, com_ptr<ICoreWebView2AcceleratorKeyPressedEventHandler>::share(handler));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventRegistrationToken token) override {
        std::erase_if(m_key_handlers,
                      [&](const auto& entry) { return entry.first == token.value; });
        return S_OK;
    }
    // A key pressed in the page; whether a handler took it.
    bool press(COREWEBVIEW2_KEY_EVENT_KIND kind, UINT key) {
        auto args = make<accelerator_key_args>(kind, key);
        const auto handlers = m_key_handlers;
        for (const auto& [token, handler] : handlers) (void)handler->Invoke(this, args.get());
        return args->handled != FALSE;
    }
    std::size_t key_handlers() const { return m_key_handlers.size(); }

    // A key pressed with Ctrl and Shift as given (the thread's keyboard
    // state says so while the handlers run, as on a real keyboard): whether
    // a handler took it, and whether the browser then acted on it itself.
    struct key_outcome {
        bool handled = false;
        bool browser_acted = false;
    };
    key_outcome press_held(COREWEBVIEW2_KEY_EVENT_KIND kind, UINT key, bool control, bool shift) {
        BYTE saved[256] = {};
        ::GetKeyboardState(saved);
        BYTE held[256] = {};
        std::copy(std::begin(saved), std::end(saved), std::begin(held));
        held[VK_CONTROL] = control ? 0x80 : 0;
        held[VK_SHIFT] = shift ? 0x80 : 0;
        ::SetKeyboardState(held);
        const bool handled = press(kind, key);
        ::SetKeyboardState(saved);
        const bool alt = kind == COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN;
        BOOL enabled = TRUE;
        (void)view->settings().get_AreBrowserAcceleratorKeysEnabled(&enabled);
        const bool acts = enabled || !honours_accelerator_setting;
        return {handled, !handled && acts && is_browser_accelerator(key, control, shift, alt)};
    }
    // Whether the runtime keeps to AreBrowserAcceleratorKeysEnabled = FALSE.
    bool honours_accelerator_setting = true;
    FAKE_WV2_UNUSED(get_ParentWindow, HWND*)
    FAKE_WV2_UNUSED(put_ParentWindow, HWND)
    HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Close() override {
        if (child && ::IsWindow(child))
            ::DestroyWindow(child);
        child = nullptr;
        for (auto& download : view->downloads) download->detach();
        if (!std::exchange(closed, true) && on_closed)
            on_closed();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** value) override {
        return give_object(static_cast<ICoreWebView2*>(view.get()), value);
    }

    HWND parent;
    HWND child;
    com_ptr<fake::webview> view;
    std::optional<BOOL> visible;
    std::optional<RECT> bounds;
    int focus_moves = 0;
    bool closed = false;
    std::function<void()> on_closed;

private:
    std::vector<std::pair<std::int64_t, com_ptr<ICoreWebView2AcceleratorKeyPressedEventHandler>>>
        m_key_handlers;
    std::int64_t m_next_token = 0;
};

// A page's renderer that does not answer until answer(): the runtime's
// report comes from the thread's message loop every `interval` (a few
// seconds on a real machine, shorter in the tests). Reloading the page
// replaces the busy document, and the reports stop.
class renderer_hang final {
public:
    renderer_hang(fake::webview& view, UINT interval_ms)
        : m_view(&view), m_reloads_at_start(view.reloads) {
        m_timer = ::SetTimer(nullptr, 0, interval_ms, on_timer);
        hangs()[m_timer] = this;
    }
    ~renderer_hang() { answer(); }
    renderer_hang(const renderer_hang&) = delete;
    renderer_hang& operator=(const renderer_hang&) = delete;

    // The renderer answers again: the reports stop.
    void answer() {
        if (!m_timer)
            return;
        ::KillTimer(nullptr, m_timer);
        hangs().erase(m_timer);
        m_timer = 0;
    }
    int reports() const { return m_reports; }

private:
    static std::map<UINT_PTR, renderer_hang*>& hangs() {
        static std::map<UINT_PTR, renderer_hang*> running;
        return running;
    }
    static void CALLBACK on_timer(HWND, UINT, UINT_PTR timer, DWORD) {
        const auto found = hangs().find(timer);
        if (found == hangs().end())
            return;
        renderer_hang& hang = *found->second;
        if (hang.m_view->reloads != hang.m_reloads_at_start) {
            hang.answer();
            return;
        }
        ++hang.m_reports;
        hang.m_view->fire_process_failed(
            COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE);
    }

    fake::webview* m_view;
    int m_reloads_at_start;
    UINT_PTR m_timer = 0;
    int m_reports = 0;
};

// What the runtime was asked, in order ("environment requested",
// "environment ready", "controller requested", "controller ready"), and
// what it made. One per test: reset() before each.
struct runtime_record {
    std::vector<std::string> events;
    std::wstring user_data_folder;
    // Called inside the factory, as the request is made.
    std::function<void()> on_environment_requested;
    // The answers to come, first first; S_OK once a queue is empty.
    std::deque<HRESULT> environment_calls, environment_completions;
    std::deque<HRESULT> controller_calls, controller_completions;
    com_ptr<fake::environment> environment;  // the last one made
    int environments_made = 0;
    std::vector<com_ptr<fake::controller>> controllers;
    std::vector<fake::environment*> owners;  // each controller's environment
    std::vector<bool> parent_visible_at_request;

    void reset() { *this = runtime_record(); }
};

inline runtime_record& runtime() {
    static runtime_record record;
    return record;
}

// The next queued answer.
inline HRESULT next_answer(std::deque<HRESULT>& answers) {
    if (answers.empty())
        return S_OK;
    const HRESULT answer = answers.front();
    answers.pop_front();
    return answer;
}

inline HRESULT make_controller(HWND parent,
                               ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler,
                               fake::environment* owner) {
    if (!handler)
        return E_POINTER;
    if (!::IsWindow(parent))
        return HRESULT_FROM_WIN32(ERROR_INVALID_WINDOW_HANDLE);
    auto& record = runtime();
    record.events.emplace_back("controller requested");
    record.parent_visible_at_request.push_back(::IsWindowVisible(parent) != FALSE);
    if (const HRESULT call = next_answer(record.controller_calls); FAILED(call))
        return call;
    if (const HRESULT completion = next_answer(record.controller_completions); FAILED(completion)) {
        later::post(
            [held =
                 com_ptr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::share(handler),
             completion] {
                runtime().events.emplace_back("controller failed");
                (void)held->Invoke(completion, nullptr);
            });
        return S_OK;
    }
    const HWND child = ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0,
                                         parent, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    auto made = make<fake::controller>(parent, child);
    made->view->post_later = [](std::function<void()> work) { later::post(std::move(work)); };
    record.controllers.push_back(made);
    record.owners.push_back(owner);
    // With the environment's last webview the browser process ends, and
    // every download it ran with it.
    made->on_closed = [owner = com_ptr<fake::environment>::share(owner)] {
        auto& now = runtime();
        for (std::size_t i = 0; i < now.controllers.size(); ++i) {
            if (now.owners[i] == owner.get() && !now.controllers[i]->closed)
                return;
        }
        for (std::size_t i = 0; i < now.controllers.size(); ++i) {
            if (now.owners[i] == owner.get()) {
                for (auto& download : now.controllers[i]->view->downloads) download->shut_down();
            }
        }
        later::post([owner] { owner->fire_browser_process_exited(); });
    };
    later::post(
        [held = com_ptr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::share(handler),
         made] {
            runtime().events.emplace_back("controller ready");
            (void)held->Invoke(S_OK, made.get());
        });
    return S_OK;
}

// The loader DLL's CreateCoreWebView2EnvironmentWithOptions.
inline HRESULT STDAPICALLTYPE
create_environment(PCWSTR, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions*,
                   ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    APTTYPE type{};
    APTTYPEQUALIFIER qualifier{};
    if (FAILED(::CoGetApartmentType(&type, &qualifier)))
        return CO_E_NOTINITIALIZED;
    if (type != APTTYPE_STA && type != APTTYPE_MAINSTA)
        return RPC_E_CHANGED_MODE;
    if (!handler)
        return E_POINTER;
    auto& record = runtime();
    record.events.emplace_back("environment requested");
    record.user_data_folder = user_data_folder ? user_data_folder : L"";
    if (record.on_environment_requested)
        record.on_environment_requested();
    if (const HRESULT call = next_answer(record.environment_calls); FAILED(call))
        return call;
    const HRESULT completion = next_answer(record.environment_completions);
    com_ptr<fake::environment> made;
    if (SUCCEEDED(completion)) {
        made = make<fake::environment>();
        made->create_controller = [owner = made.get()](HWND parent, auto* completed) {
            return make_controller(parent, completed, owner);
        };
        record.environment = made;
        ++record.environments_made;
    }
    later::post(
        [held = com_ptr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::share(handler),
         completion, made] {
            runtime().events.emplace_back(SUCCEEDED(completion) ? "environment ready"
                                                                : "environment failed");
            (void)held->Invoke(completion, made.get());
        });
    return S_OK;
}

}  // namespace brenwick::shell::webview2::fake

#pragma GCC diagnostic pop
