#include "host/app.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "host/capability.h"
#include "host/config.h"
#include "host/log.h"
#include "host/open_scope.h"
#include "host/startup_cleanup.h"
#include "shell/shell.h"

namespace brenwick {
namespace {

constexpr int k_startup_failure = 101;

void report_startup_failure(const std::string& why) {
    const std::string text = "애플리케이션 시작 실패: " + why + "\n";
    std::fputs(text.c_str(), stderr);
}

bool page_console_requested() {
    const char* value = std::getenv("BRENWICK_PAGE_CONSOLE");
    return value && std::string_view(value) == "1";
}

shell::shell_options make_shell_options(const app_config& c) {
    shell::shell_options options;
    options.identifier = c.identifier;
    options.main_page_url = c.main_window.url;
    options.content_security_policy = c.content_security_policy;
    const auto page = embedded_page_brotli();
    options.page_brotli.assign(page.begin(), page.end());
    options.windows = {c.main_window};
    options.extra_ca_file = c.extra_ca_file;
    options.page_console = page_console_requested();
    options.authorize = [&c](const shell::facility_request& request) {
        return check_capability(c.capability, request);
    };
    options.open_allowed = [](std::string_view address) { return open_scope_allows(address); };
    return options;
}

}  // namespace

int run_application(const std::vector<std::string>& args) {
    (void)args;
    const app_config& c = config();
    shell::shell_options options = make_shell_options(c);
    options.on_command = [](const shell::command_request&) { return false; };

    shell::window_shell* shell_ptr = nullptr;
    options.on_ready = [&] {
        (void)shell_ptr;
        run_startup_cleanup(default_cleanup_targets(c.identifier));
    };

    auto loaded = shell::load_shell(std::move(options));
    if (!loaded) {
        report_startup_failure(loaded.error());
        return k_startup_failure;
    }
    std::unique_ptr<shell::window_shell> shell = std::move(*loaded);
    shell_ptr = shell.get();
    auto status = shell->run();
    if (!status) {
        report_startup_failure(status.error());
        return k_startup_failure;
    }
    return *status;
}

}  // namespace brenwick
