// Routes the page's host commands, all named in one table: two are answered
// at once on the calling (main) thread, the other eight run as tasks on
// threads of their own, so a command waiting for a dialog or a process
// never holds up another.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>

#include "host/app_state.h"
#include "shell/shell.h"

namespace brenwick {

class dispatcher {
public:
    // Whether task commands start at once or wait for `release_tasks`.
    enum class task_start { at_once, held };

    // The commands reach `state` (the last folder, the print batch) and,
    // until `attach_desktop` says otherwise, the platform's own desktop
    // operations (services::platform_desktop).
    explicit dispatcher(app_state& state, task_start start = task_start::at_once);

    // Lets held task commands run: the program calls it once its start-up
    // file work (which clears the print folder the tasks write into) is
    // done. Tasks that came before wait for it on their own threads; the
    // immediate commands never wait.
    void release_tasks();

    // Gives the window commands their shell; until then they fail.
    void attach_shell(shell::window_shell& window_shell);

    // Makes the picture, folder and share commands use `desktop` from now
    // on; it must live as long as the dispatcher.
    void attach_desktop(shell::desktop_operations& desktop);

    // Returns false for a name that is not one of the ten host commands
    // (compared exactly), leaving `request` as it was; otherwise takes the
    // request (a task keeps its arguments without copying them), answers
    // through its responder, at once or from a task, and returns true.
    // Never blocks.
    bool handle(bridge::command_request&& request);

private:
    // Runs the table's command at `index` (the one `request` names) with
    // what it reaches now; the answer or failure.
    bridge::result run(std::size_t index, const bridge::command_request& request);

    // Returns once task commands may run.
    void wait_until_released();

    // Tasks hold `this`: the dispatcher lives as long as the process.
    app_state& m_state;
    std::atomic<shell::window_shell*> m_shell{nullptr};
    std::atomic<shell::desktop_operations*> m_desktop;
    std::mutex m_release_lock;
    std::condition_variable m_released_signal;
    bool m_released;
};

}  // namespace brenwick
