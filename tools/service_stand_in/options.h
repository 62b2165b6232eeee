// Command-line options of the service stand-in.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace brenwick::service {

struct service_options {
    int main_port = 47801;
    int content_port = 47802;
    std::filesystem::path state_dir;
    // When set, the update manifest offers this version from the start.
    std::optional<std::string> offer_update;
    // When set, a release folder written by scripts/release.sh: its
    // update.json is the manifest and its files are served under /releases/.
    std::optional<std::filesystem::path> release_dir;
    // When set, replaces the server's local date for the schedule events.
    std::optional<std::chrono::year_month_day> today;
    // Make the state folder's certificates, keys and update-pubkey.txt, then
    // exit without serving: a run script needs the key before it configures
    // the demo build.
    bool prepare_only = false;
    bool help = false;
};

// Reads an environment variable; empty optional when it is not set.
using env_lookup = std::function<std::optional<std::string>(std::string_view)>;

// The default state folder: $XDG_STATE_HOME/brenwick-service, else
// $HOME/.local/state/brenwick-service. Fails when neither variable is set.
std::expected<std::filesystem::path, std::string> default_state_dir(const env_lookup& env);

// Parses the arguments after the program name. Accepts "--name value" and
// "--name=value". Fails with a one-line message naming the bad option.
std::expected<service_options, std::string> parse_options(std::span<const std::string> args,
                                                          const env_lookup& env);

// Parses a calendar date written YYYY-MM-DD.
std::optional<std::chrono::year_month_day> parse_date(std::string_view text);

// The usage text printed for --help.
std::string usage_text();

}  // namespace brenwick::service
