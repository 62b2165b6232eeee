// Tasks for the window thread: any thread adds one, and the thread's
// message loop runs them in the order they came, through a message-only
// window of that thread. Tasks added before the loop runs wait in the
// queue; the window's message only says "there is work".
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "shell/webview2/com.h"

namespace brenwick::shell::webview2 {

class ui_task_queue {
public:
    // Makes the message-only window on the calling thread, which is the one
    // whose message loop runs the tasks.
    ui_task_queue();
    ~ui_task_queue();
    ui_task_queue(const ui_task_queue&) = delete;
    ui_task_queue& operator=(const ui_task_queue&) = delete;

    // Empty when the window exists; else why it could not be made.
    const std::string& failure() const { return m_failure; }

    // Any thread; does not wait.
    void post(std::function<void()> task);
    // The window thread only: `task` runs from the loop once `delay` has
    // passed (a timer of the message window; none runs after the queue
    // has gone).
    void post_after(std::chrono::milliseconds delay, std::function<void()> task);

private:
    static LRESULT CALLBACK dispatch_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    void run_all();
    void run_timed(UINT_PTR id);

    HWND m_window = nullptr;
    std::string m_failure;
    std::mutex m_lock;
    std::deque<std::function<void()>> m_tasks;
    std::map<UINT_PTR, std::function<void()>> m_timed;  // by timer id
    UINT_PTR m_next_timer = 1;
};

}  // namespace brenwick::shell::webview2
