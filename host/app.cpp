#include "host/app.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "common/build_identity.h"
#include "host/app_state.h"
#include "host/capability.h"
#include "host/config.h"
#include "host/deep_link.h"
#include "host/diagnosis.h"
#include "host/dispatcher.h"
#include "host/interrupted_update.h"
#include "host/late_updater.h"
#include "host/launch_settings.h"
#include "host/log.h"
#include "host/log_file.h"
#include "host/open_scope.h"
#include "host/run_record.h"
#include "host/scheme_registration.h"
#include "host/services/desktop.h"
#include "host/single_instance.h"
#include "host/startup_cleanup.h"
#include "platform/crash_records.h"
#include "platform/error_box.h"
#include "platform/process.h"
#include "platform/scheme_registration.h"
#include "platform/single_instance.h"
#include "platform/standard_output.h"
#include "platform/startup_trace.h"
#include "platform/utf8_path.h"
#include "shell/shell.h"
#include "updater/loader.h"

namespace brenwick {
namespace {

constexpr int k_startup_failure = 101;
// The newest crash records kept in the logs folder.
constexpr std::size_t k_kept_crash_records = 3;
// A module beside the program is of another build: the installation is
// mixed (an update that did not finish) and only reinstalling mends it.
constexpr int k_mixed_installation = 102;

int report_startup_failure(const std::string& why) {
    const std::string text = "애플리케이션 시작 실패: " + why + "\n";
    std::fputs(text.c_str(), stderr);
    return k_startup_failure;
}

// A module failure: a module of another build is never called; the user
// learns that the installation needs repairing, on Windows in a box (the
// program may have been started from a shortcut, with no console to read).
int report_module_failure(const platform::module_error& failure) {
    if (!failure.other_build)
        return report_startup_failure(failure.text);
    (void)report_startup_failure(failure.text);
    platform::show_error_box(
        "브렌윅",
        "브렌윅의 설치가 완전하지 않습니다. 프로그램 파일의 버전이 서로 다릅니다.\n\n"
        "업데이트가 끝나지 않았을 수 있습니다. 브렌윅을 다시 설치해 주세요.");
    return k_mixed_installation;
}

// Finishes or undoes an update that the installer left half done (see
// host/interrupted_update.h). True when the program's own file was
// replaced meanwhile: the copy now in place must run instead of this one.
bool repair_installation() {
    const auto program = platform::current_program_path();
    if (!program)
        return false;
    const std::filesystem::path path = platform::path_from_utf8(*program);
    const update_repair repair = repair_interrupted_update(path.parent_path(), path.filename());
    switch (repair.done) {
        case update_repair::outcome::finished:
            log_line("업데이트 마무리: 중단된 설치를 끝냈습니다");
            break;
        case update_repair::outcome::undone:
            log_line("업데이트 마무리: 중단된 설치를 되돌렸습니다");
            break;
        case update_repair::outcome::cleared:
            log_line("업데이트 마무리: 끝나지 않은 업데이트 파일을 지웠습니다");
            break;
        case update_repair::outcome::kept:
            log_line("업데이트 마무리: 설치 상태를 알 수 없어 업데이트 파일을 그대로 둡니다");
            break;
        case update_repair::outcome::nothing:
            break;
    }
    for (const auto& failure : repair.failures) log_line("업데이트 마무리 실패: " + failure);
    if (repair.left_behind)
        log_line("업데이트 마무리: " + *repair.left_behind);
    return repair.program_replaced && repair.failures.empty();
}

// Constructs a T that lives until the process ends and is never destroyed.
// Command tasks run on detached threads of their own and may outlive the
// event loop (a save dialog still open when the last window closes), even
// the return from main, so nothing they reach may go at exit: what they
// reach (the state, the dispatcher, the shell) is made here, deliberately
// never deleted.
template <typename T, typename... Args>
T& kept_for_the_process(Args&&... args) {
    return *new T(std::forward<Args>(args)...);
}

bool page_console_requested() {
    const char* value = std::getenv("BRENWICK_PAGE_CONSOLE");
    return value && std::string_view(value) == "1";
}

// The deep-link facility keeps a single address argument of a configured
// scheme as the current link.
nlohmann::json current_link(const app_config& c, const std::vector<std::string>& args) {
    if (args.size() != 2)
        return nullptr;
    for (const auto& scheme : c.schemes) {
        if (args[1].starts_with(scheme + "://"))
            return nlohmann::json::array({args[1]});
    }
    return nullptr;
}

shell::shell_options make_shell_options(const app_config& c, const std::vector<std::string>& args) {
    shell::shell_options options;
    options.identifier = c.identifier;
    const webview_profile profile = default_webview_profile(c.identifier);
    options.profile_data_dir = platform::utf8_from_path(profile.data);
    options.profile_cache_dir = platform::utf8_from_path(profile.cache);
    options.main_page_url = c.main_window.url;
    options.content_security_policy = c.content_security_policy;
    const auto page = embedded_page_brotli();
    options.page_brotli.assign(page.begin(), page.end());
    options.windows = {c.main_window};
    options.extra_ca_file = extra_ca_file(c);
    options.page_console = page_console_requested();
    options.developer_tools = c.developer_tools;
    options.authorize = [&c](const bridge::facility_request& request) {
        return check_capability(c.capability, request);
    };
    options.open_allowed = [](std::string_view address) { return open_scope_allows(address); };
    options.log = [](std::string_view line) { log_line(line); };
    options.current_deep_link = [link = current_link(c, args)] { return link; };
    return options;
}

std::string help_text(const app_config& c) {
    return c.product_name + " " + c.version +
           "\n\n"
           "사용법 (usage): " +
           k_program_name +
           " [링크]\n"
           "  --version           버전을 보여 줍니다 (show the version)\n"
           "  --help              이 도움말을 보여 줍니다 (show this help)\n"
           "  --diagnose          진단 보고서를 만들어 보여 주고 로그 폴더에 저장합니다\n"
           "                      (write a diagnostic report here and into the logs folder)\n"
           "  --diagnose --open   진단 보고서를 만든 다음 엽니다 (write the report and open it)\n"
           "\n"
           "로그 폴더 (logs): " +
           platform::utf8_from_path(logs_folder(c)) + "\n";
}

// The arguments that ask for an answer on the command line instead of a
// window: --version, --help, --diagnose [--open]. None of them hands over
// to a running instance. Any other command line is a launch.
std::optional<int> answer_on_command_line(const app_config& c,
                                          const std::vector<std::string>& args) {
    const std::vector<std::string> given = given_arguments(args);
    const auto is = [&](std::initializer_list<std::string_view> expected) {
        return std::ranges::equal(given, expected);
    };
    if (!is({"--version"}) && !is({"--help"}) && !is({"--diagnose"}) &&
        !is({"--diagnose", "--open"}))
        return std::nullopt;
    platform::attach_parent_console();
    if (is({"--version"})) {
        (void)platform::write_standard_output(c.product_name + " " + c.version + " (" +
                                              std::string(build_identity()) + ")\n");
        return 0;
    }
    if (is({"--help"})) {
        (void)platform::write_standard_output(help_text(c));
        return 0;
    }
    return run_diagnosis(make_diagnosis_settings(c), is({"--diagnose", "--open"}));
}

// The running instance's traces: its log file, its crash records and the
// record that it runs, from its start until it ends as it should (a crash
// leaves the record behind for the next start to report).
class run_traces {
public:
    explicit run_traces(const app_config& c) : m_folder(logs_folder(c)) {
        log_file_options options;
        options.folder = m_folder;
        options.masked_schemes = c.schemes;
        // These lines are the file's own: standard output keeps the
        // program's lines exactly.
        if (auto started = start_log_file(options); !started) {
            std::fputs(("로그 파일을 열 수 없습니다: " + started.error() + "\n").c_str(), stderr);
            return;
        }
        m_active = true;
        platform::record_crashes(m_folder, k_kept_crash_records);
        write_log_file(c.product_name + " " + c.version + " (" + std::string(build_identity()) +
                       ") 시작");
        if (const auto previous = begin_run_record(m_folder, c.version))
            write_log_file(unfinished_run_line(*previous));
    }

    run_traces(const run_traces&) = delete;
    run_traces& operator=(const run_traces&) = delete;

    ~run_traces() {
        if (!m_active)
            return;
        end_run_record(m_folder);
        stop_log_file();
    }

private:
    std::filesystem::path m_folder;
    bool m_active = false;
};

// This process is the other build's program, the update having replaced
// it meanwhile: the one now in place starts with the same arguments, once
// this one has let go of the single instance.
int start_replaced_program(std::unique_ptr<platform::single_instance_primary> primary,
                           const std::vector<std::string>& args) {
    primary.reset();
    if (auto started = platform::start_detached({k_program_name, given_arguments(args), 0});
        !started)
        return report_startup_failure("cannot start the program after finishing the update");
    return 0;
}

// The running instance from loading its shell until its event loop ends:
// the window, the setup step beside the loop, and the listener for later
// launches.
class running_instance {
public:
    running_instance(const app_config& c, const std::vector<std::string>& args,
                     std::unique_ptr<platform::single_instance_primary> primary)
        : m_config(c),
          m_args(args),
          m_state(kept_for_the_process<app_state>()),
          // Task commands wait for the setup step's cleanup, which clears
          // the print folder they write into.
          m_commands(kept_for_the_process<dispatcher>(m_state, dispatcher::task_start::held)),
          m_primary(std::move(primary)) {}

    running_instance(const running_instance&) = delete;
    running_instance& operator=(const running_instance&) = delete;

    // Shows the window and runs the event loop; the program's exit status.
    int run() {
        auto loaded = load_shell();
        if (!loaded)
            return report_module_failure(loaded.error());
        platform::trace_startup("shell module loaded");
        m_shell =
            kept_for_the_process<std::unique_ptr<shell::window_shell>>(std::move(*loaded)).get();
        m_commands.attach_shell(*m_shell);
        m_commands.attach_desktop(services::desktop_of(*m_shell));
        listen_for_later_launches();
        auto status = m_shell->run();
        if (m_setup_step.joinable())
            m_setup_step.join();
        if (!status)
            return report_startup_failure(status.error());
        return m_failed_late ? *m_failed_late : *status;
    }

private:
    std::expected<std::unique_ptr<shell::window_shell>, platform::module_error> load_shell() {
        shell::shell_options options = make_shell_options(m_config, m_args);
        options.on_command = [&commands = m_commands](bridge::command_request& request) {
            return commands.handle(std::move(request));
        };
        options.updater = m_updates.hooks();
        // The setup step runs beside the event loop, so the page loads while
        // it does its file work; its steps and their log lines keep their
        // order.
        options.on_ready = [this] { m_setup_step = std::thread([this] { run_setup_step(); }); };
        // The webview starts meanwhile and makes a new cache folder, so the
        // earlier runs' one is moved out of its way before the shell loads.
        m_cleanup = set_webview_cache_aside(default_cleanup_targets(m_config.identifier));
        return shell::load_shell(std::move(options));
    }

    void run_setup_step() {
        // First: the page may ask for an update check as soon as it runs.
        // The updater refuses endpoints that are not https when it starts.
        if (auto loaded = m_updates.load(
                [this] { return updater::load_updater(make_updater_config(m_config, m_args)); });
            !loaded) {
            end_after_module_failure(loaded.error());
            return;
        }
        platform::trace_startup("updater module loaded");
        platform::trace_startup("setup step begun");
        run_startup_cleanup(m_cleanup);
        m_commands.release_tasks();
        m_pending = scan_command_line(*m_shell, m_args);
        // Without it login links do not reach the program, which still runs.
        if (auto registered = register_url_schemes(
                {m_config.identifier, m_config.product_name, m_config.schemes});
            !registered) {
            log_line("URL 스킴 등록 실패: " + registered.error());
        }
        platform::trace_startup("setup step ended");
    }

    // A module of another build, or a configuration the updater refuses:
    // the program ends as it would have before showing a window, with the
    // same message and status.
    void end_after_module_failure(platform::module_error failure) {
        m_commands.release_tasks();
        m_shell->post([this, failure = std::move(failure)] {
            m_failed_late = report_module_failure(failure);
            m_shell->close_window(m_config.main_window.label);
        });
    }

    void listen_for_later_launches() {
        if (!m_primary)
            return;
        shell::window_shell& shell = *m_shell;
        // Without it later launches cannot hand over and run on their own.
        if (auto listening = m_primary->start_listening(
                make_handover_receiver(shell,
                                       [&shell](const handover& received) {
                                           handle_second_instance(shell, received.args);
                                       }));
            !listening) {
            log_line("단일 인스턴스: 수신 대기 실패: " + listening.error());
        }
    }

    const app_config& m_config;
    const std::vector<std::string>& m_args;
    // The updater module loads in the setup step, off the main thread: the
    // page's first frame needs none of its libraries.
    late_updater m_updates;
    app_state& m_state;
    dispatcher& m_commands;
    cleanup_targets m_cleanup;
    shell::window_shell* m_shell = nullptr;
    // The listener and the delayed deliveries use the shell: both go before
    // it does, and the shell itself stays for the command tasks.
    std::unique_ptr<platform::single_instance_primary> m_primary;
    delayed_deliveries m_pending;
    // Set on the main thread when the program must end with a failure after
    // its window is up.
    std::optional<int> m_failed_late;
    std::thread m_setup_step;
};

}  // namespace

int run_application(const std::vector<std::string>& args) {
    const app_config& c = config();
    mask_log_links(c.schemes);
    if (const auto answered = answer_on_command_line(c, args))
        return *answered;
    // A later launch hands over before the toolkit is even loaded.
    auto decision =
        platform::notify_running_instance_or_lock(c.identifier, current_handover_message(args));
    platform::trace_startup("single-instance decided");
    if (decision.role == platform::instance_role::handed_over)
        return 0;
    // Only the running instance writes the log: one writer per file.
    const run_traces traces(c);
    // Before any module is loaded: they may be of two builds until then.
    if (repair_installation())
        return start_replaced_program(std::move(decision.primary), args);
    running_instance instance(c, args, std::move(decision.primary));
    return instance.run();
}

}  // namespace brenwick
