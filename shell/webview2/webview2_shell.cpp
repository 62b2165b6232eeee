#include "shell/webview2/webview2_shell.h"

#include <future>
#include <utility>

#include "platform/module_export.h"
#include "platform/shell_open.h"
#include "platform/utf8_path.h"
#include "platform/win32/win32_handles.h"
#include "shell/app_page.h"
#include "shell/logo.h"
#include "shell/page_rules.h"
#include "shell/webview2/dialogs.h"

namespace brenwick::shell::webview2 {
namespace {

constexpr wchar_t k_window_class[] = L"BrenwickWebViewWindow";
constexpr wchar_t k_dispatch_class[] = L"BrenwickShellDispatch";
constexpr UINT k_run_tasks = WM_APP + 1;

int scaled(int logical, UINT dpi) {
    return ::MulDiv(logical, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI);
}

// Windows 10 1703 and later: every window scales with its own monitor.
void become_dpi_aware() {
    using set_context_fn = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
    const HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
    const auto set_context = user32
                                 ? reinterpret_cast<set_context_fn>(reinterpret_cast<void*>(
                                       ::GetProcAddress(user32, "SetProcessDpiAwarenessContext")))
                                 : nullptr;
    if (set_context)
        (void)set_context(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
}

void restore_if_minimized(HWND hwnd) {
    if (::IsIconic(hwnd))
        ::ShowWindow(hwnd, SW_RESTORE);
}

// The logo as an icon of `size` pixels (32-bit colour with alpha), or the
// system's application icon when it cannot be made.
HICON logo_icon(int size) {
    const std::vector<std::uint8_t> rgba = logo_rgba(size);
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof header;
    header.bV5Width = size;
    header.bV5Height = -size;  // rows from the top
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    const HDC screen = ::GetDC(nullptr);
    const HBITMAP colour = ::CreateDIBSection(screen, reinterpret_cast<const BITMAPINFO*>(&header),
                                              DIB_RGB_COLORS, &bits, nullptr, 0);
    ::ReleaseDC(nullptr, screen);
    const HBITMAP mask = ::CreateBitmap(size, size, 1, 1, nullptr);
    HICON icon = nullptr;
    if (colour && mask && bits) {
        auto* out = static_cast<std::uint8_t*>(bits);
        for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
            out[i] = rgba[i + 2];
            out[i + 1] = rgba[i + 1];
            out[i + 2] = rgba[i];
            out[i + 3] = rgba[i + 3];
        }
        ICONINFO info{TRUE, 0, 0, mask, colour};
        icon = ::CreateIconIndirect(&info);
    }
    if (colour)
        ::DeleteObject(colour);
    if (mask)
        ::DeleteObject(mask);
    // 32512 is IDI_APPLICATION, spelled for the wide call.
    return icon ? icon : ::LoadIconW(nullptr, MAKEINTRESOURCEW(32512));
}

}  // namespace

webview2_shell::webview2_shell(shell_options options)
    : m_options(std::move(options)),
      m_app_prefix(app_prefix_of(m_options.main_page_url)),
      m_main_thread(std::this_thread::get_id()),
      m_router(m_options, *this) {
    // Before the first window of the process, the message-only one below.
    become_dpi_aware();
    // Tasks may be posted before the loop runs; they wait in the queue of
    // this thread's message-only window.
    WNDCLASSEXW dispatch{};
    dispatch.cbSize = sizeof dispatch;
    dispatch.lpfnWndProc = dispatch_proc;
    dispatch.hInstance = platform::this_module();
    dispatch.lpszClassName = k_dispatch_class;
    (void)::RegisterClassExW(&dispatch);
    m_dispatch = ::CreateWindowExW(0, k_dispatch_class, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                   platform::this_module(), nullptr);
    if (m_dispatch)
        ::SetWindowLongPtrW(m_dispatch, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

webview2_shell::~webview2_shell() {
    if (m_dispatch)
        ::DestroyWindow(m_dispatch);
}

template <typename R>
R webview2_shell::on_main(std::function<R()> task) {
    if (std::this_thread::get_id() == m_main_thread)
        return task();
    std::promise<R> promise;
    auto future = promise.get_future();
    post([&] { promise.set_value(task()); });
    return future.get();
}

void webview2_shell::post(std::function<void()> task) {
    {
        const std::lock_guard lock(m_tasks_lock);
        m_tasks.push_back(std::move(task));
    }
    ::PostMessageW(m_dispatch, k_run_tasks, 0, 0);
}

void webview2_shell::run_posted_tasks() {
    for (;;) {
        std::function<void()> task;
        {
            const std::lock_guard lock(m_tasks_lock);
            if (m_tasks.empty())
                return;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task();
    }
}

LRESULT CALLBACK webview2_shell::dispatch_proc(HWND hwnd, UINT message, WPARAM wparam,
                                               LPARAM lparam) {
    if (message == k_run_tasks) {
        if (auto* self =
                reinterpret_cast<webview2_shell*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA)))
            self->run_posted_tasks();
        return 0;
    }
    return ::DefWindowProcW(hwnd, message, wparam, lparam);
}

std::expected<int, std::string> webview2_shell::run() {
    m_main_thread = std::this_thread::get_id();
    if (!m_dispatch)
        return std::unexpected("cannot create the shell's message window: error " +
                               std::to_string(::GetLastError()));
    const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(com))
        return std::unexpected("cannot start COM on the window thread: " + hresult_error_text(com));

    auto runtime = find_runtime();
    if (!runtime) {
        show_runtime_problem(runtime.error().problem);
        return std::unexpected("the WebView2 runtime cannot be used: " + runtime.error().detail);
    }
    m_create_environment = *runtime;

    auto page = expand_page(m_options.page_brotli);
    if (!page)
        return std::unexpected(page.error());
    m_page = std::make_shared<const std::string>(std::move(*page));

    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.style = CS_HREDRAW | CS_VREDRAW;
    window_class.lpfnWndProc = window_proc;
    window_class.hInstance = platform::this_module();
    window_class.hIcon = logo_icon(::GetSystemMetrics(SM_CXICON));
    window_class.hIconSm = logo_icon(::GetSystemMetrics(SM_CXSMICON));
    window_class.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    window_class.lpszClassName = k_window_class;
    if (!::RegisterClassExW(&window_class) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return std::unexpected("cannot register the window class: error " +
                               std::to_string(::GetLastError()));

    for (const auto& setup : m_options.windows) {
        if (auto created = create_window_now(setup); !created) {
            return std::unexpected("failed to create the window \"" + setup.label +
                                   "\": " + created.error());
        }
    }
    start_environment();
    if (m_options.on_ready)
        m_options.on_ready();
    if (m_failure)
        return std::unexpected(*m_failure);

    m_running = true;
    MSG message{};
    int status = 0;
    for (;;) {
        const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
            status = static_cast<int>(message.wParam);
            break;
        }
        if (got == -1)
            break;
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    m_running = false;
    // Whatever is still open goes with the loop (a window that cannot be
    // destroyed any more is only forgotten).
    while (!m_windows.empty()) {
        const HWND hwnd = m_windows.begin()->second->hwnd;
        if (!::DestroyWindow(hwnd) && find(hwnd))
            on_destroyed(hwnd);
    }
    if (m_failure)
        return std::unexpected(*m_failure);
    return status;
}

void webview2_shell::fail(std::string why) {
    if (!m_failure)
        m_failure = std::move(why);
    ::PostQuitMessage(101);
}

void webview2_shell::start_environment() {
    const std::wstring user_data = platform::wide_from_utf8(m_options.profile_data_dir);
    const HRESULT hr = m_create_environment(
        nullptr, user_data.empty() ? nullptr : user_data.c_str(), nullptr,
        make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
            IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
            [this](HRESULT result, ICoreWebView2Environment* environment) {
                on_environment(result, environment);
                return S_OK;
            })
            .get());
    if (FAILED(hr))
        on_environment(hr, nullptr);
}

void webview2_shell::on_environment(HRESULT hr, ICoreWebView2Environment* environment) {
    if (FAILED(hr) || !environment) {
        if (means_runtime_missing(hr))
            show_runtime_problem(runtime_problem::runtime_missing);
        fail("cannot start the WebView2 runtime: " + hresult_error_text(hr));
        return;
    }
    m_environment = com_ptr<ICoreWebView2Environment>::share(environment);
    for (auto& [label, entry] : m_windows) create_controller(*entry);
}

void webview2_shell::create_controller(window_entry& entry) {
    if (!m_environment || entry.controller)
        return;
    const std::string label = entry.label;
    const HWND hwnd = entry.hwnd;
    const HRESULT hr = m_environment->CreateCoreWebView2Controller(
        hwnd, make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
                  IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                  [this, label, hwnd](HRESULT result, ICoreWebView2Controller* controller) {
                      on_controller(label, hwnd, result, controller);
                      return S_OK;
                  })
                  .get());
    if (FAILED(hr))
        on_controller(label, hwnd, hr, nullptr);
}

void webview2_shell::on_controller(const std::string& label, HWND hwnd, HRESULT hr,
                                   ICoreWebView2Controller* controller) {
    window_entry* entry = find(label);
    if (!entry || entry->hwnd != hwnd) {
        // The window went while its webview was being made.
        if (controller)
            (void)controller->Close();
        return;
    }
    com_ptr<ICoreWebView2> webview;
    if (SUCCEEDED(hr) && controller)
        hr = controller->get_CoreWebView2(webview.put());
    if (FAILED(hr) || !webview) {
        fail("cannot create the webview of the window \"" + label +
             "\": " + hresult_error_text(hr));
        return;
    }
    entry->controller = com_ptr<ICoreWebView2Controller>::share(controller);
    binding_setup setup{label,
                        entry->app_page,
                        m_app_prefix,
                        m_page,
                        m_options.content_security_policy,
                        m_options.developer_tools};
    binding_callbacks callbacks;
    callbacks.router = entry->app_page ? &m_router : nullptr;
    callbacks.token = m_router.token();
    callbacks.open_allowed = m_options.open_allowed;
    callbacks.open_externally = [this](std::string_view address) {
        (void)open_externally(address);
    };
    callbacks.post = [this](std::function<void()> task) { post(std::move(task)); };
    callbacks.on_navigation_started = [this, label] {
        if (auto* e = find(label))
            e->loaded = false;
    };
    callbacks.on_page_loaded = [this, label] {
        auto* e = find(label);
        if (!e)
            return;
        e->loaded = true;
        auto tasks = std::move(e->on_loaded);
        e->on_loaded.clear();
        for (auto& task : tasks) task();
    };
    auto binding = webview_binding::attach(webview.get(), m_environment.get(), std::move(setup),
                                           std::move(callbacks));
    if (!binding) {
        fail("cannot set up the webview of the window \"" + label + "\": " + binding.error());
        return;
    }
    entry->binding = std::move(*binding);
    RECT bounds{};
    ::GetClientRect(hwnd, &bounds);
    (void)controller->put_Bounds(bounds);
    (void)controller->put_IsVisible(TRUE);
    entry->binding->navigate(entry->url);
    if (::GetForegroundWindow() == hwnd)
        (void)controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

std::expected<void, std::string> webview2_shell::create_window(const window_setup& setup) {
    return on_main<std::expected<void, std::string>>([&] { return create_window_now(setup); });
}

std::expected<void, std::string> webview2_shell::create_window_now(const window_setup& setup) {
    if (m_windows.contains(setup.label)) {
        return std::unexpected("the label \"" + setup.label +
                               "\" is still in use by another window");
    }
    auto entry = std::make_unique<window_entry>();
    entry->label = setup.label;
    entry->url = setup.url;
    entry->app_page = setup.url.starts_with(m_options.main_page_url);
    entry->min_size = setup.min_size;

    // The inner size is in logical pixels; the outer rectangle adds the frame.
    const UINT dpi = ::GetDpiForSystem();
    const DWORD style = WS_OVERLAPPEDWINDOW;
    RECT frame{0, 0, scaled(setup.size.width, dpi), scaled(setup.size.height, dpi)};
    ::AdjustWindowRectExForDpi(&frame, style, FALSE, 0, dpi);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    int x = CW_USEDEFAULT;
    int y = CW_USEDEFAULT;
    if (setup.centered) {
        RECT work{};
        ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        x = work.left + std::max(0L, (work.right - work.left - width) / 2);
        y = work.top + std::max(0L, (work.bottom - work.top - height) / 2);
    }
    const std::wstring title = platform::wide_from_utf8(setup.title);
    const HWND hwnd = ::CreateWindowExW(0, k_window_class, title.c_str(), style, x, y, width,
                                        height, nullptr, nullptr, platform::this_module(), this);
    if (!hwnd)
        return std::unexpected("CreateWindowExW failed: error " + std::to_string(::GetLastError()));
    entry->hwnd = hwnd;
    window_entry& placed = *m_windows.emplace(setup.label, std::move(entry)).first->second;
    // Restoring a maximized window gives the centred size above.
    ::ShowWindow(hwnd, setup.maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
    ::UpdateWindow(hwnd);
    ::SetForegroundWindow(hwnd);
    create_controller(placed);
    return {};
}

LRESULT CALLBACK webview2_shell::window_proc(HWND hwnd, UINT message, WPARAM wparam,
                                             LPARAM lparam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                            reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        return ::DefWindowProcW(hwnd, message, wparam, lparam);
    }
    auto* self = reinterpret_cast<webview2_shell*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    window_entry* entry = self ? self->find(hwnd) : nullptr;
    switch (message) {
        case WM_SIZE:
            if (entry && entry->controller) {
                RECT bounds{};
                ::GetClientRect(hwnd, &bounds);
                (void)entry->controller->put_Bounds(bounds);
            }
            return 0;
        case WM_MOVE:
            if (entry && entry->controller)
                (void)entry->controller->NotifyParentWindowPositionChanged();
            break;
        case WM_SETFOCUS:
            if (entry && entry->controller)
                (void)entry->controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
            return 0;
        case WM_GETMINMAXINFO:
            if (entry && entry->min_size) {
                const UINT dpi = ::GetDpiForWindow(hwnd);
                RECT frame{0, 0, scaled(entry->min_size->width, dpi),
                           scaled(entry->min_size->height, dpi)};
                ::AdjustWindowRectExForDpi(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0, dpi);
                auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
                info->ptMinTrackSize.x = frame.right - frame.left;
                info->ptMinTrackSize.y = frame.bottom - frame.top;
                return 0;
            }
            break;
        case WM_DPICHANGED: {
            const auto* suggested = reinterpret_cast<const RECT*>(lparam);
            ::SetWindowPos(hwnd, nullptr, suggested->left, suggested->top,
                           suggested->right - suggested->left, suggested->bottom - suggested->top,
                           SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_DESTROY:
            if (self)
                self->on_destroyed(hwnd);
            return 0;
        default:
            break;
    }
    return ::DefWindowProcW(hwnd, message, wparam, lparam);
}

void webview2_shell::on_destroyed(HWND hwnd) {
    for (auto it = m_windows.begin(); it != m_windows.end(); ++it) {
        if (it->second->hwnd != hwnd)
            continue;
        window_entry& entry = *it->second;
        if (entry.binding)
            entry.binding->detach();
        if (entry.controller)
            (void)entry.controller->Close();
        m_windows.erase(it);
        break;
    }
    // The program ends with its last window.
    if (m_windows.empty() && m_running)
        ::PostQuitMessage(0);
}

window_entry* webview2_shell::find(std::string_view label) {
    auto it = m_windows.find(label);
    return it == m_windows.end() ? nullptr : it->second.get();
}

window_entry* webview2_shell::find(HWND hwnd) {
    for (auto& [label, entry] : m_windows) {
        if (entry->hwnd == hwnd)
            return entry.get();
    }
    return nullptr;
}

bool webview2_shell::has_window(std::string_view label) {
    return on_main<bool>([&] { return find(label) != nullptr; });
}

void webview2_shell::close_window(std::string_view label) {
    post([this, label = std::string(label)] {
        if (auto* entry = find(label))
            ::PostMessageW(entry->hwnd, WM_CLOSE, 0, 0);
    });
}

bool webview2_shell::focus_window(std::string_view label) {
    return on_main<bool>([&] {
        auto* entry = find(label);
        if (!entry)
            return false;
        restore_if_minimized(entry->hwnd);
        ::SetForegroundWindow(entry->hwnd);
        return true;
    });
}

bool webview2_shell::unminimize_window(std::string_view label) {
    return on_main<bool>([&] {
        auto* entry = find(label);
        if (entry)
            restore_if_minimized(entry->hwnd);
        return entry != nullptr;
    });
}

std::expected<bool, std::string> webview2_shell::is_fullscreen(std::string_view label) {
    return on_main<std::expected<bool, std::string>>([&]() -> std::expected<bool, std::string> {
        auto* entry = find(label);
        if (!entry)
            return std::unexpected("window not found: " + std::string(label));
        return entry->fullscreen;
    });
}

std::expected<void, std::string> webview2_shell::set_fullscreen(std::string_view label, bool on) {
    return on_main<std::expected<void, std::string>>([&]() -> std::expected<void, std::string> {
        auto* entry = find(label);
        if (!entry)
            return std::unexpected("window not found: " + std::string(label));
        if (entry->fullscreen == on)
            return {};
        const HWND hwnd = entry->hwnd;
        if (on) {
            // Borderless over the whole monitor, taskbar included.
            entry->placement_before_fullscreen.length = sizeof(WINDOWPLACEMENT);
            ::GetWindowPlacement(hwnd, &entry->placement_before_fullscreen);
            entry->style_before_fullscreen = ::GetWindowLongPtrW(hwnd, GWL_STYLE);
            MONITORINFO monitor{};
            monitor.cbSize = sizeof monitor;
            ::GetMonitorInfoW(::MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &monitor);
            ::SetWindowLongPtrW(hwnd, GWL_STYLE,
                                entry->style_before_fullscreen & ~LONG_PTR{WS_OVERLAPPEDWINDOW});
            ::SetWindowPos(hwnd, HWND_TOP, monitor.rcMonitor.left, monitor.rcMonitor.top,
                           monitor.rcMonitor.right - monitor.rcMonitor.left,
                           monitor.rcMonitor.bottom - monitor.rcMonitor.top,
                           SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
        } else {
            ::SetWindowLongPtrW(hwnd, GWL_STYLE, entry->style_before_fullscreen);
            ::SetWindowPlacement(hwnd, &entry->placement_before_fullscreen);
            ::SetWindowPos(
                hwnd, nullptr, 0, 0, 0, 0,
                SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
        }
        entry->fullscreen = on;
        return {};
    });
}

void webview2_shell::when_page_loaded(std::string_view label, std::function<void()> task) {
    post([this, label = std::string(label), task = std::move(task)]() mutable {
        auto* entry = find(label);
        if (!entry)
            return;
        if (entry->loaded)
            task();
        else
            entry->on_loaded.push_back(std::move(task));
    });
}

void webview2_shell::evaluate_script(std::string_view label, std::string script) {
    post([this, label = std::string(label), script = std::move(script)] {
        auto* entry = find(label);
        if (!entry || !entry->binding)
            return;
        // The window made for the app page speaks only to the app page.
        if (entry->app_page)
            entry->binding->evaluate_in_app_page(script);
        else
            entry->binding->evaluate(script);
    });
}

void webview2_shell::deliver_bridge_event(std::string_view window_label, std::string script) {
    post([this, label = std::string(window_label), script = std::move(script)] {
        auto* entry = find(label);
        if (entry && entry->binding)
            entry->binding->evaluate_in_app_page(script);
    });
}

std::expected<void, std::string> webview2_shell::open_externally(std::string_view address) {
    return platform::shell_open(platform::path_from_utf8(address), {});
}

void webview2_shell::show_dialog(std::string_view window_label, dialog_request request,
                                 responder respond) {
    // Not inside the webview's event: the message box runs a loop of its own.
    post([this, label = std::string(window_label), request = std::move(request),
          respond = std::move(respond)] {
        auto* entry = find(label);
        respond(webview2::show_dialog(entry ? entry->hwnd : nullptr, request));
    });
}

}  // namespace brenwick::shell::webview2

BRENWICK_MODULE_EXPORT brenwick::shell::window_shell* brenwick_shell_create(
    brenwick::shell::shell_options* options) {
    return new brenwick::shell::webview2::webview2_shell(std::move(*options));
}
