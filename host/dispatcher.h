// Routes the page's host commands: two are answered at once on the calling
// (main) thread, the other eight run as tasks on threads of their own, so a
// command waiting for a dialog or a process never holds up another.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "host/app_state.h"
#include "shell/shell.h"

namespace brenwick {

class dispatcher {
public:
    // Whether task commands start at once or wait for `release_tasks`.
    enum class task_start { at_once, held };

    explicit dispatcher(app_state& state, task_start start = task_start::at_once);

    // Lets held task commands run: the program calls it once its start-up
    // file work (which clears the print folder the tasks write into) is
    // done. Tasks that came before wait for it on their own threads; the
    // immediate commands never wait.
    void release_tasks();

    // Gives the window commands their shell; until then they fail.
    void attach_shell(shell::window_shell& window_shell);

    // Returns false for a name that is not one of the ten host commands
    // (compared exactly); otherwise answers through the request's responder,
    // at once or from a task, and returns true. Never blocks.
    bool handle(const bridge::command_request& request);

private:
    // Reads the arguments and runs a task command; the answer or failure.
    bridge::result run_task(const bridge::command_request& request);

    // The two commands that act on windows through the shell.
    bridge::result run_window_task(const bridge::command_request& request);

    // Returns once task commands may run.
    void wait_until_released();

    // Tasks hold `this`: the dispatcher lives as long as the process.
    app_state& m_state;
    std::atomic<shell::window_shell*> m_shell{nullptr};
    std::mutex m_release_lock;
    std::condition_variable m_released_signal;
    bool m_released;
};

}  // namespace brenwick
