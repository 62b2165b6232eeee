#include "shell/webview2/ui_task_queue.h"

#include <utility>

#include "common/os_error.h"
#include "platform/win32/win32_handles.h"

namespace brenwick::shell::webview2 {
namespace {

constexpr wchar_t k_dispatch_class[] = L"BrenwickShellDispatch";
constexpr UINT k_run_tasks = WM_APP + 1;

}  // namespace

ui_task_queue::ui_task_queue() {
    WNDCLASSEXW dispatch{};
    dispatch.cbSize = sizeof dispatch;
    dispatch.lpfnWndProc = dispatch_proc;
    dispatch.hInstance = platform::this_module();
    dispatch.lpszClassName = k_dispatch_class;
    (void)::RegisterClassExW(&dispatch);
    m_window = ::CreateWindowExW(0, k_dispatch_class, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 platform::this_module(), nullptr);
    if (m_window)
        ::SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    else
        m_failure = "cannot create the shell's message window: " + last_os_error_text();
}

ui_task_queue::~ui_task_queue() {
    if (m_window)
        ::DestroyWindow(m_window);
}

void ui_task_queue::post(std::function<void()> task) {
    {
        const std::lock_guard lock(m_lock);
        m_tasks.push_back(std::move(task));
    }
    ::PostMessageW(m_window, k_run_tasks, 0, 0);
}

void ui_task_queue::post_after(std::chrono::milliseconds delay, std::function<void()> task) {
    const UINT_PTR id = m_next_timer++;
    m_timed.emplace(id, std::move(task));
    if (!::SetTimer(m_window, id, static_cast<UINT>(delay.count()), nullptr)) {
        // Without a timer the task still runs, only sooner.
        auto unscheduled = m_timed.extract(id);
        post(std::move(unscheduled.mapped()));
    }
}

void ui_task_queue::run_timed(UINT_PTR id) {
    ::KillTimer(m_window, id);
    auto found = m_timed.find(id);
    if (found == m_timed.end())
        return;
    auto task = std::move(found->second);
    m_timed.erase(found);
    task();
}

void ui_task_queue::run_all() {
    for (;;) {
        std::function<void()> task;
        {
            const std::lock_guard lock(m_lock);
            if (m_tasks.empty())
                return;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task();
    }
}

LRESULT CALLBACK ui_task_queue::dispatch_proc(HWND hwnd, UINT message, WPARAM wparam,
                                              LPARAM lparam) {
    if (message == k_run_tasks) {
        if (auto* self = reinterpret_cast<ui_task_queue*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA)))
            self->run_all();
        return 0;
    }
    if (message == WM_TIMER) {
        if (auto* self = reinterpret_cast<ui_task_queue*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA)))
            self->run_timed(wparam);
        return 0;
    }
    return ::DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace brenwick::shell::webview2
