#include "host/dispatcher.h"

#include <array>
#include <exception>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

#include "host/build_settings.h"
#include "host/services/clipboard_command.h"
#include "host/services/command_args.h"
#include "host/services/desktop.h"
#include "host/services/print_commands.h"
#include "host/services/save_commands.h"
#include "host/services/share_command.h"
#include "host/services/window_commands.h"

namespace brenwick {
namespace {

// What a command reaches besides its arguments.
struct command_scope {
    app_state& state;
    shell::desktop_operations& desktop;
    shell::window_shell* shell;  // null until attached
    const std::string& window_label;
};

// The command's text arguments, in the order of its keys: views into the
// request's argument object, which outlives the command's run.
using arguments = std::span<const std::string_view>;

// A command's outcome as the page's answer: null or the command's text on
// success, its message on failure. One template, not an overload per outcome:
// libc++ 16 fails hard (not by substitution) when it weighs converting one
// std::expected into the other for the overload that does not match.
template <typename Value>
bridge::result as_result(const std::expected<Value, std::string>& outcome) {
    if (!outcome) {
        return std::unexpected(outcome.error());
    }
    if constexpr (std::is_void_v<Value>) {
        return nullptr;
    } else {
        return nlohmann::json(*outcome);
    }
}

bridge::result app_version(const command_scope&, arguments) {
    return nlohmann::json(build_settings::version);
}

bridge::result last_folder(const command_scope& scope, arguments) {
    const auto folder = scope.state.last_folder();
    return folder ? nlohmann::json(*folder) : nlohmann::json(nullptr);
}

bridge::result print_borderless(const command_scope& scope, arguments args) {
    return as_result(services::print_borderless(scope.state, args[0]));
}

bridge::result execute_print(const command_scope& scope, arguments) {
    return as_result(services::execute_print(scope.state, scope.desktop));
}

bridge::result open_print_folder(const command_scope& scope, arguments) {
    return as_result(services::open_print_folder(scope.state, scope.desktop));
}

bridge::result copy_image_to_clipboard(const command_scope& scope, arguments args) {
    return as_result(services::copy_image_to_clipboard(scope.desktop, args[0]));
}

bridge::result save_to_folder(const command_scope& scope, arguments args) {
    return as_result(
        services::save_to_folder(scope.state, scope.desktop, args[0], args[1], args[2]));
}

bridge::result share_url(const command_scope& scope, arguments args) {
    return as_result(services::share_url(scope.desktop, args[0], args[1], args[2]));
}

bridge::result open_tool_window(const command_scope& scope, arguments args) {
    if (scope.shell == nullptr) {
        return std::unexpected(std::string("윈도우 생성 실패: window shell not ready"));
    }
    return as_result(services::open_tool_window(*scope.shell, args[0], args[1]));
}

bridge::result toggle_fullscreen(const command_scope& scope, arguments) {
    if (scope.shell == nullptr) {
        return std::unexpected(std::string("window shell not ready"));
    }
    return as_result(services::toggle_fullscreen(*scope.shell, scope.window_label));
}

// One host command: its name, whether it runs as a task, the keys of its
// text arguments (read in this order, so a failure names the first bad
// one; unused places are empty), what it does with them, and the key of a
// text it may be given after them (read as empty when absent or not text,
// so that a page that does not know it still gets the command).
struct command {
    std::string_view name;
    bool task;
    std::array<std::string_view, 3> keys;
    bridge::result (*run)(const command_scope&, arguments);
    std::string_view optional_key = {};
};

// The ten host commands.
constexpr std::array<command, 10> k_commands{{
    {"get_app_version", false, {}, app_version},
    {"get_last_folder", false, {}, last_folder},
    {"print_borderless", true, {"imageData"}, print_borderless},
    {"execute_print", true, {}, execute_print},
    {"open_print_folder", true, {}, open_print_folder},
    {"copy_image_to_clipboard", true, {"imageData"}, copy_image_to_clipboard},
    // The page names the tool the picture comes from, for the file's mark.
    {"save_to_folder", true, {"imageData", "filename"}, save_to_folder, "sourceUrl"},
    {"open_tool_window", true, {"url", "title"}, open_tool_window},
    {"toggle_fullscreen", true, {}, toggle_fullscreen},
    {"share_url", true, {"url", "title", "text"}, share_url},
}};

// The table's index of the command named exactly `name`, if any.
std::optional<std::size_t> find_command(std::string_view name) {
    for (std::size_t i = 0; i < k_commands.size(); ++i) {
        if (k_commands[i].name == name) {
            return i;
        }
    }
    return std::nullopt;
}

// The command's text arguments in the order of its keys, or the failure of
// the first that is missing or not text.
std::expected<std::vector<std::string_view>, std::string> read_arguments(
    const command& entry, const bridge::command_request& request) {
    std::vector<std::string_view> texts;
    for (const auto key : entry.keys) {
        if (key.empty()) {
            break;
        }
        auto text = services::read_text_arg(request.args, request.name, key);
        if (!text) {
            return std::unexpected(text.error());
        }
        texts.push_back(*text);
    }
    if (!entry.optional_key.empty()) {
        std::string_view text;
        if (const auto& args = request.args; args.is_object()) {
            const auto given = args.find(std::string(entry.optional_key));
            if (given != args.end() && given->is_string())
                text = given->get_ref<const std::string&>();
        }
        texts.push_back(text);
    }
    return texts;
}

}  // namespace

dispatcher::dispatcher(app_state& state, task_start start)
    : m_state(state),
      m_desktop(&services::platform_desktop()),
      m_released(start == task_start::at_once) {}

void dispatcher::release_tasks() {
    {
        std::lock_guard lock(m_release_lock);
        m_released = true;
    }
    m_released_signal.notify_all();
}

void dispatcher::wait_until_released() {
    std::unique_lock lock(m_release_lock);
    m_released_signal.wait(lock, [this] { return m_released; });
}

void dispatcher::attach_shell(shell::window_shell& window_shell) {
    m_shell.store(&window_shell);
}

void dispatcher::attach_desktop(shell::desktop_operations& desktop) {
    m_desktop.store(&desktop);
}

bool dispatcher::handle(bridge::command_request&& request) {
    const auto found = find_command(request.name);
    if (!found) {
        return false;
    }
    const std::size_t index = *found;
    if (!k_commands[index].task) {
        request.respond(run(index, request));
        return true;
    }
    // One thread per call: no queue and no limit, as a call may wait for a
    // dialog or a process for as long as the user takes. The task takes the
    // request by move; the responder is kept for a thread that cannot start.
    const bridge::responder respond = request.respond;
    try {
        std::thread([this, index, task = std::move(request)] {
            bridge::result answer = std::unexpected(std::string());
            wait_until_released();
            try {
                answer = run(index, task);
            } catch (const std::exception& e) {
                answer = std::unexpected(std::string(e.what()));
            } catch (...) {
                answer = std::unexpected(std::string("unknown error"));
            }
            task.respond(std::move(answer));
        }).detach();
    } catch (const std::system_error& e) {
        respond(std::unexpected(std::string(e.what())));
    }
    return true;
}

bridge::result dispatcher::run(std::size_t index, const bridge::command_request& request) {
    const auto& entry = k_commands[index];
    const auto texts = read_arguments(entry, request);
    if (!texts) {
        return std::unexpected(texts.error());
    }
    const command_scope scope{m_state, *m_desktop.load(), m_shell.load(), request.window_label};
    return entry.run(scope, *texts);
}

}  // namespace brenwick
