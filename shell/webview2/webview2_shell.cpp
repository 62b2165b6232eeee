#include "shell/webview2/webview2_shell.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "common/os_error.h"
#include "platform/module_export.h"
#include "platform/shell_open.h"
#include "platform/startup_trace.h"
#include "platform/utf8_path.h"
#include "platform/win32/win32_handles.h"
#include "shell/app_page.h"
#include "shell/page_rules.h"
#include "shell/webview2/creation_retry.h"
#include "shell/webview2/dialogs.h"
#include "shell/webview2/shell_log.h"
#include "shell/webview2/window_icon.h"
#include "shell/webview2/window_keys.h"

namespace brenwick::shell::webview2 {
namespace {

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

}  // namespace

webview2_shell::webview2_shell(shell_options options, runtime_finder find, hang_timing hangs)
    : window_shell_base(std::move(options)),
      m_find_runtime(std::move(find)),
      m_app_prefix(app_prefix_of(m_options.main_page_url)),
      m_hangs(hangs.patience, hangs.gap) {
    // Before the first window of the process, the queue's message-only one.
    become_dpi_aware();
    m_tasks = std::make_unique<ui_task_queue>();
}

webview2_shell::~webview2_shell() = default;

void webview2_shell::post(std::function<void()> task) {
    m_tasks->post(std::move(task));
}

std::expected<void, std::string> webview2_shell::start_toolkit() {
    if (!m_tasks->failure().empty())
        return std::unexpected(m_tasks->failure());
    const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(com))
        return std::unexpected("cannot start COM on the window thread: " + hresult_error_text(com));

    auto runtime = m_find_runtime();
    if (!runtime) {
        show_runtime_problem(runtime.error().problem);
        return std::unexpected("the WebView2 runtime cannot be used: " + runtime.error().detail);
    }
    m_create_environment = *runtime;
    // The runtime's processes start while the windows are built: the
    // request returns at once and its completion comes through this
    // thread's message loop (the method is asynchronous and the thread is
    // an STA), so every window made next is in the table when the
    // environment arrives, and each gets its webview then.
    start_environment();
    platform::trace_startup("web environment requested");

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
        return std::unexpected("cannot register the window class: " + last_os_error_text());
    platform::trace_startup("toolkit initialised");
    return {};
}

std::expected<int, std::string> webview2_shell::run_loop() {
    // A runtime failure while the windows were made (or in the ready hook)
    // ends the start here.
    if (m_failure) {
        m_running = false;
        return startup_failed();
    }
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
    // Whatever is still open goes with the loop (a window that cannot be
    // destroyed any more is only forgotten). The loop no longer runs, so
    // no window's end posts another quit.
    m_running = false;
    while (!no_windows()) {
        const HWND hwnd = entry(any_label())->hwnd;
        if (!::DestroyWindow(hwnd) && entry(hwnd))
            on_destroyed(hwnd);
    }
    if (m_failure)
        return startup_failed();
    record_browser_exit();
    return status;
}

void webview2_shell::fail(std::string label, std::string why, std::string told) {
    if (!m_started) {
        if (!m_failure) {
            m_failure = std::move(why);
            m_failure_told = std::move(told);
        }
        ::PostQuitMessage(101);
        return;
    }
    // Out of the runtime's completion handler (a message box runs a loop of
    // its own): the user is told, then only the affected windows go; the
    // program runs on while one is left.
    post([this, label = std::move(label), told = std::move(told)] {
        tell(nullptr, told);
        std::vector<HWND> closing;
        for_each_window([&](window_record& window) {
            if (label.empty() || window.label == label)
                closing.push_back(as_entry(window).hwnd);
        });
        for (const HWND hwnd : closing) ::PostMessageW(hwnd, WM_CLOSE, k_close_unasked, 0);
    });
}

std::unexpected<std::string> webview2_shell::startup_failed() {
    // After the loop: the user reads why the window went away. A quit
    // message still waiting (a failure before the loop ran) would close the
    // message box at once.
    MSG pending{};
    while (::PeekMessageW(&pending, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    if (m_runtime_problem) {
        show_runtime_problem(*m_runtime_problem);
    } else {
        show_error(nullptr, m_failure_told);
    }
    return std::unexpected(*m_failure);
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
        if (!environment && SUCCEEDED(hr))
            hr = E_POINTER;
        const bool missing = means_runtime_missing(hr);
        if (!missing && retry_creation("the WebView2 environment", hr))
            return;
        if (missing && !m_started)
            m_runtime_problem = runtime_problem::runtime_missing;
        const std::string error = hresult_error_text(hr);
        fail({}, "cannot start the WebView2 runtime: " + error,
             "WebView2 실행 환경을 시작하지 못했습니다.\n\n" +
                 creation_failure_text({}, m_options.profile_data_dir, hr));
        return;
    }
    m_environment = com_ptr<ICoreWebView2Environment>::share(environment);
    platform::trace_startup("web environment ready");
    watch_for_new_version();
    watch_browser_exit();
    // Every window made so far gets its webview now.
    for_each_window([this](window_record& window) { create_controller(as_entry(window)); });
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
    window_entry* entry = this->entry(label);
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
        if (controller)
            (void)controller->Close();
        if (SUCCEEDED(hr))
            hr = E_POINTER;
        if (retry_creation("the webview of the window \"" + label + "\"", hr))
            return;
        const std::string error = hresult_error_text(hr);
        fail(label, "cannot create the webview of the window \"" + label + "\": " + error,
             creation_failure_text(label, m_options.profile_data_dir, hr));
        return;
    }
    m_creation_failures = 0;
    entry->controller = com_ptr<ICoreWebView2Controller>::share(controller);
    binding_setup setup{label,
                        entry->app_window,
                        m_app_prefix,
                        m_page,
                        m_options.content_security_policy,
                        m_options.developer_tools};
    auto binding = webview_binding::attach(webview.get(), m_environment.get(), std::move(setup),
                                           callbacks_for(label, entry->app_window));
    if (!binding) {
        (void)controller->Close();
        entry->controller = {};
        fail_setup(label, binding.error());
        return;
    }
    entry->binding = std::move(*binding);
    take_window_keys(*entry);
    if (!std::exchange(m_started, true))
        platform::trace_startup("webview ready");
    RECT bounds{};
    ::GetClientRect(hwnd, &bounds);
    (void)controller->put_Bounds(bounds);
    (void)controller->put_IsVisible(TRUE);
    entry->binding->navigate(entry->url);
    if (::GetForegroundWindow() == hwnd)
        (void)controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

bool webview2_shell::retry_creation(const std::string& what, HRESULT hr) {
    // A new environment is already on its way: it makes this window's
    // webview too, and this failure came from the one it replaces.
    if (m_creation_pending)
        return true;
    const auto pause = next_creation_attempt(hr, ++m_creation_failures);
    if (!pause) {
        m_creation_failures = 0;
        return false;
    }
    shell_log(m_options, "cannot create " + what + " (" + hresult_error_text(hr) + "), attempt " +
                             std::to_string(m_creation_failures) + " of " +
                             std::to_string(k_creation_attempts) +
                             ": trying again from a new environment in " +
                             std::to_string(pause->count()) + " ms");
    // The environment may name a runtime version that an update removed:
    // the next one is made afresh, and every window without a webview gets
    // its own from it.
    m_environment = {};
    m_creation_pending = true;
    m_tasks->post_after(*pause, [this] {
        m_creation_pending = false;
        start_environment();
    });
    return true;
}

void webview2_shell::take_window_keys(window_entry& entry) {
    const HWND hwnd = entry.hwnd;
    // Release builds keep the browser's keys even from a runtime that lets
    // them through despite the webview's settings.
    const bool lock_browser_keys = !m_options.developer_tools;
    (void)entry.controller->add_AcceleratorKeyPressed(
        make_handler<ICoreWebView2AcceleratorKeyPressedEventHandler>(
            IID_ICoreWebView2AcceleratorKeyPressedEventHandler,
            [hwnd, lock_browser_keys](ICoreWebView2Controller*,
                                      ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
                COREWEBVIEW2_KEY_EVENT_KIND kind{};
                UINT key = 0;
                if (FAILED(args->get_KeyEventKind(&kind)) || FAILED(args->get_VirtualKey(&key)))
                    return S_OK;
                const key_answer answer =
                    answer_key(kind, key, modifiers_held(kind), lock_browser_keys);
                // The runtime waits for this answer: the window acts later.
                if (answer.handled)
                    (void)args->put_Handled(TRUE);
                if (answer.command)
                    ::PostMessageW(hwnd, WM_SYSCOMMAND, answer.command->command,
                                   answer.command->argument);
                return S_OK;
            })
            .get(),
        &entry.window_keys);
}

binding_callbacks webview2_shell::callbacks_for(const std::string& label, bool app_window) {
    binding_callbacks callbacks;
    callbacks.router = app_window ? &m_router : nullptr;
    callbacks.token = m_router.token();
    callbacks.open_allowed = m_options.open_allowed;
    callbacks.open_externally = [this](std::string_view address) {
        (void)open_externally(address);
    };
    callbacks.post = [this](std::function<void()> task) { post(std::move(task)); };
    callbacks.on_navigation_started = [this, label, app_window] {
        if (app_window && !std::exchange(m_page_load_traced, true))
            platform::trace_startup("page load started");
        if (auto* window = find(label))
            page_load_started(*window);
    };
    callbacks.on_page_loaded = [this, label, app_window] {
        if (app_window && !std::exchange(m_page_loaded_traced, true))
            platform::trace_startup("page loaded");
        // A page that loads answers again.
        m_hangs.end(label);
        if (auto* window = find(label))
            page_loaded(*window);
    };
    callbacks.on_process_failed = [this, label](process_failure failure,
                                                std::optional<int> exit_code) {
        on_process_failed(label, failure, exit_code);
    };
    callbacks.on_fullscreen_element = [this, label](bool on) {
        // A page's video or game fills the screen, as on Linux.
        if (auto* window = find(label))
            apply_fullscreen(*window, on);
    };
    callbacks.on_failed = [this, label](const std::string& why) { fail_setup(label, why); };
    callbacks.on_download_refused = [this, label](const std::string& text) {
        auto* shown = entry(label);
        tell(shown ? shown->hwnd : nullptr, text);
    };
    callbacks.on_download_accepted = [this, label](ICoreWebView2DownloadOperation* download) {
        on_download_accepted(label, download);
    };
    return callbacks;
}

void webview2_shell::fail_setup(const std::string& label, const std::string& why) {
    fail(label, "cannot set up the webview of the window \"" + label + "\": " + why,
         "창(" + label + ")의 WebView를 설정하지 못했습니다.\n\n오류: " + why);
}

void webview2_shell::on_destroyed(HWND hwnd) {
    window_entry* gone = entry(hwnd);
    if (!gone)
        return;
    if (gone->binding)
        gone->binding->detach();
    if (gone->controller) {
        (void)gone->controller->remove_AcceleratorKeyPressed(gone->window_keys);
        (void)gone->controller->Close();
    }
    const std::string label = gone->label;
    m_downloads.forget_window(label);
    const bool tool = !gone->app_window;
    window_destroyed(label);
    // The last tool window closed: a waiting runtime version can be taken.
    if (tool && m_running)
        post([this] { take_new_version_when_idle(); });
}

void webview2_shell::quit_loop() {
    ::PostQuitMessage(0);
}

window_entry* webview2_shell::entry(std::string_view label) {
    auto* found = find(label);
    return found ? &as_entry(*found) : nullptr;
}

window_entry* webview2_shell::entry(HWND hwnd) {
    auto* found =
        find_if([hwnd](const window_record& window) { return as_entry(window).hwnd == hwnd; });
    return found ? &as_entry(*found) : nullptr;
}

bool webview2_shell::shows_app_page(const window_record& window) {
    const auto& shown = as_entry(window);
    return shown.binding && shown.binding->shows_app_page();
}

void webview2_shell::evaluate_native(window_record& window, const std::string& text) {
    if (auto& binding = as_entry(window).binding)
        binding->evaluate(text);
}

void webview2_shell::evaluate_bridge_native(window_record& window, const std::string& text) {
    // WebView2 has no script world of the bridge's own: the answer goes to
    // the top document, which the gate has found to be the app page.
    evaluate_native(window, text);
}

std::expected<void, std::string> webview2_shell::open_externally(std::string_view address) {
    return platform::shell_open(platform::path_from_utf8(address), {});
}

void webview2_shell::show_dialog(std::string_view window_label, dialog_request request,
                                 responder respond) {
    // Not inside the webview's event: the message box runs a loop of its own.
    post([this, label = std::string(window_label), request = std::move(request),
          respond = std::move(respond)] {
        auto* shown = entry(label);
        respond(ask(shown ? shown->hwnd : nullptr, request));
    });
}

}  // namespace brenwick::shell::webview2

BRENWICK_MODULE_BUILD_ENTRY()

BRENWICK_MODULE_EXPORT brenwick::shell::window_shell* brenwick_shell_create(
    brenwick::shell::shell_options* options) {
    return new brenwick::shell::webview2::webview2_shell(std::move(*options));
}

// The runtime this module shows pages with, for a diagnosis.
BRENWICK_MODULE_EXPORT bool brenwick_shell_runtime(std::string* description) {
    auto version = brenwick::shell::webview2::installed_runtime_version();
    if (!version) {
        *description = version.error().detail;
        return false;
    }
    *description = "Microsoft Edge WebView2 " + *version;
    return true;
}
