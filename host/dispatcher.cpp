#include "host/dispatcher.h"

#include <array>
#include <exception>
#include <string_view>
#include <system_error>
#include <thread>
#include <type_traits>

#include "host/build_settings.h"
#include "host/services/clipboard_command.h"
#include "host/services/command_args.h"
#include "host/services/print_commands.h"
#include "host/services/save_commands.h"
#include "host/services/share_command.h"
#include "host/services/window_commands.h"

namespace brenwick {
namespace {

constexpr std::array<std::string_view, 8> k_task_commands = {
    "print_borderless", "execute_print",    "open_print_folder", "copy_image_to_clipboard",
    "save_to_folder",   "open_tool_window", "toggle_fullscreen", "share_url",
};

bool is_task_command(std::string_view name) {
    for (const auto command : k_task_commands) {
        if (command == name) {
            return true;
        }
    }
    return false;
}

// A command's outcome as the page's answer: null or the command's text on
// success, its message on failure. One template, not an overload per outcome: libc++ 16 fails hard
// (not by substitution) when it weighs converting one std::expected into the
// other for the overload that does not match.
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

}  // namespace

dispatcher::dispatcher(app_state& state, task_start start)
    : m_state(state), m_released(start == task_start::at_once) {}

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

bool dispatcher::handle(const bridge::command_request& request) {
    if (request.name == "get_app_version") {
        request.respond(nlohmann::json(build_settings::version));
        return true;
    }
    if (request.name == "get_last_folder") {
        const auto folder = m_state.last_folder();
        request.respond(folder ? nlohmann::json(*folder) : nlohmann::json(nullptr));
        return true;
    }
    if (!is_task_command(request.name)) {
        return false;
    }
    // One thread per call: no queue and no limit, as a call may wait for a
    // dialog or a process for as long as the user takes.
    try {
        std::thread([this, task = request] {
            bridge::result answer = std::unexpected(std::string());
            wait_until_released();
            try {
                answer = run_task(task);
            } catch (const std::exception& e) {
                answer = std::unexpected(std::string(e.what()));
            } catch (...) {
                answer = std::unexpected(std::string("unknown error"));
            }
            task.respond(std::move(answer));
        }).detach();
    } catch (const std::system_error& e) {
        request.respond(std::unexpected(std::string(e.what())));
    }
    return true;
}

bridge::result dispatcher::run_task(const bridge::command_request& request) {
    const auto& name = request.name;
    const auto arg = [&](std::string_view key) {
        return services::read_text_arg(request.args, name, key);
    };
    if (name == "print_borderless" || name == "copy_image_to_clipboard") {
        const auto image = arg("imageData");
        if (!image) {
            return std::unexpected(image.error());
        }
        return name == "print_borderless" ? as_result(services::print_borderless(*image))
                                          : as_result(services::copy_image_to_clipboard(*image));
    }
    if (name == "execute_print") {
        return as_result(services::execute_print());
    }
    if (name == "open_print_folder") {
        return as_result(services::open_print_folder());
    }
    if (name == "save_to_folder") {
        const auto image = arg("imageData");
        if (!image) {
            return std::unexpected(image.error());
        }
        const auto filename = arg("filename");
        if (!filename) {
            return std::unexpected(filename.error());
        }
        return as_result(services::save_to_folder(m_state, *image, *filename));
    }
    if (name == "share_url") {
        const auto url = arg("url");
        if (!url) {
            return std::unexpected(url.error());
        }
        const auto title = arg("title");
        if (!title) {
            return std::unexpected(title.error());
        }
        const auto text = arg("text");
        if (!text) {
            return std::unexpected(text.error());
        }
        return as_result(services::share_url(*url, *title, *text));
    }
    return run_window_task(request);
}

bridge::result dispatcher::run_window_task(const bridge::command_request& request) {
    shell::window_shell* window_shell = m_shell.load();
    if (request.name == "open_tool_window") {
        const auto url = services::read_text_arg(request.args, request.name, "url");
        if (!url) {
            return std::unexpected(url.error());
        }
        const auto title = services::read_text_arg(request.args, request.name, "title");
        if (!title) {
            return std::unexpected(title.error());
        }
        if (window_shell == nullptr) {
            return std::unexpected(std::string("윈도우 생성 실패: window shell not ready"));
        }
        return as_result(services::open_tool_window(*window_shell, *url, *title));
    }
    if (window_shell == nullptr) {
        return std::unexpected(std::string("window shell not ready"));
    }
    return as_result(services::toggle_fullscreen(*window_shell, request.window_label));
}

}  // namespace brenwick
