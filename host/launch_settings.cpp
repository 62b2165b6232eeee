#include "host/launch_settings.h"

#include <cstdlib>

#include "host/log.h"
#include "host/log_file.h"
#include "host/run_record.h"
#include "host/startup_cleanup.h"
#include "host/update_refusal.h"
#include "platform/known_folders.h"
#include "platform/utf8_path.h"

namespace brenwick {
namespace {

// A value the environment may name instead of the build's, in the builds
// that allow test overrides (demo, tests); a production build always keeps
// its own, so that nothing outside the program chooses which key checks an
// update or which authority the connections trust.
std::string overridable(const app_config& c, const char* variable, const std::string& built_in) {
    if (!c.allows_test_overrides)
        return built_in;
    const char* overridden = std::getenv(variable);
    return overridden && *overridden ? overridden : built_in;
}

}  // namespace

std::vector<std::string> given_arguments(const std::vector<std::string>& args) {
    return {args.begin() + (args.empty() ? 0 : 1), args.end()};
}

std::string extra_ca_file(const app_config& c) {
    return overridable(c, "BRENWICK_EXTRA_CA_FILE", c.extra_ca_file);
}

std::string update_pubkey(const app_config& c) {
    return overridable(c, "BRENWICK_UPDATE_PUBKEY", c.update_pubkey);
}

platform::policy_places policy_places(const app_config& c) {
    platform::policy_places places;
    places.file = overridable(c, "BRENWICK_POLICY_FILE", places.file.string());
    return places;
}

updater::updater_config make_updater_config(const app_config& c,
                                            const std::vector<std::string>& args) {
    updater::updater_config u;
    u.product_name = c.product_name;
    u.current_version = c.version;
    u.endpoints = c.update_endpoints;
    u.pubkey = update_pubkey(c);
    u.installer_kind = c.installer_kind;
    u.extra_ca_file = extra_ca_file(c);
    u.program_args = given_arguments(args);
    u.refusal = make_update_refusal(policy_places(c));
    u.log = [](std::string_view line) { log_line(line); };
    // An update ends the process at once, past every destructor: the run
    // ends here as it should, or the next start would report it unfinished,
    // and the log file gets the lines it still buffers.
    u.hooks.before_exit = [folder = logs_folder(c)] {
        end_run_record(folder);
        stop_log_file();
    };
    return u;
}

std::filesystem::path logs_folder(const app_config& c) {
    return platform::program_logs_folder(c.identifier, k_program_name);
}

diagnosis_settings make_diagnosis_settings(const app_config& c) {
    diagnosis_settings d;
    d.product_name = c.product_name;
    d.version = c.version;
    d.identifier = c.identifier;
    d.data_folder = default_webview_profile(c.identifier).data;
    d.logs_folder = logs_folder(c);
    d.hosts = {{"web_site", main_site() + "/"}, {"content_server", content_server() + "/"}};
    for (std::size_t i = 0; i < c.update_endpoints.size(); ++i) {
        d.hosts.emplace_back(
            i == 0 ? "update_manifest" : "update_manifest_" + std::to_string(i + 1),
            c.update_endpoints[i]);
    }
    d.schemes = c.schemes;
    d.extra_ca_file = extra_ca_file(c);
    d.installer_kind = c.installer_kind;
    d.policy_places = policy_places(c);
    return d;
}

}  // namespace brenwick
