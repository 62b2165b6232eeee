// What the host hands the updater: identity, endpoints, key and the seams
// (starting a program, ending the process) that tests replace.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "updater/http_client.h"

namespace brenwick::updater {

// The default upper limits on the manifest's body and on an installer
// download: far above any real manifest (a few kilobytes) and installer
// (tens of megabytes), far below what would exhaust memory.
inline constexpr std::uint64_t k_default_max_manifest_bytes = std::uint64_t{1} << 20;
inline constexpr std::uint64_t k_default_max_download_bytes = std::uint64_t{512} << 20;

// How slow an installer download may be before it fails, beyond the idle
// limit (a server that sends a few bytes just before each idle limit would
// otherwise hold the download, and every later attempt, for good).
struct download_pace {
    // Less than `min_bytes_per_second` on average over a whole `rate_window`
    // fails the download.
    std::uint64_t min_bytes_per_second = 1024;
    std::chrono::milliseconds rate_window{60000};
    // The whole download may take `time_floor` plus its announced size (the
    // Content-Length, else the download limit) at `bound_bytes_per_second`:
    // a rate just above the minimum still ends within a known time.
    std::chrono::milliseconds time_floor{10 * 60 * 1000};
    std::uint64_t bound_bytes_per_second = 4096;
};

// The installer's switches; the program sets none, so `passive` applies.
enum class install_mode { passive, basic_ui, quiet };

// The two actions of an installation that leave the program's control.
struct install_hooks {
    // Starts `program` with `args` through the platform's "open" without
    // waiting. Empty: `platform::shell_open`.
    std::function<std::expected<void, std::string>(const std::filesystem::path& program,
                                                   const std::vector<std::string>& args)>
        open;
    // Ends the process with `status`; returns only when replaced by a test.
    // Empty: flush standard streams and end the process at once.
    std::function<void(int status)> exit;
    // Called just before the program ends for an installer that started,
    // so that what the host records of a run (its unfinished-run record)
    // is closed as after a normal end. Empty: nothing to close.
    std::function<void()> before_exit;
};

// The operating-system name of this build ("linux", "windows", ...).
std::string_view build_os_name();

// The architecture name of this build ("x86_64", "aarch64", ...).
std::string_view build_arch_name();

// The updater's own name and version as sent in the User-Agent header.
// The text is NUL-terminated (it is a literal).
std::string_view user_agent();

struct updater_config {
    std::string product_name;            // names the installer's temporary folder and file
    std::string current_version;         // semantic version of the running program
    std::vector<std::string> endpoints;  // manifest addresses, tried in order
    std::string pubkey;                  // Base64 of the minisign public-key file
    std::string installer_kind;          // "nsis", "msi", ...; empty reads as "unknown"
    std::string os_name{build_os_name()};
    std::string arch{build_arch_name()};
    // A certificate authority file trusted in addition to the system's
    // bundle (test and demo builds). Verification itself is never turned off.
    std::string extra_ca_file;
    install_mode mode = install_mode::passive;
    std::vector<std::string> installer_args;  // extra installer arguments
    std::vector<std::string> program_args;    // own command line without the program path
    std::filesystem::path temp_root;          // empty: the user's temporary folder
    install_hooks hooks;
    // Upper limits on what the service sends: the manifest's body and the
    // installer download. A larger answer fails the request with a text
    // naming the limit, before or as soon as the limit is passed.
    std::uint64_t max_manifest_bytes = k_default_max_manifest_bytes;
    std::uint64_t max_download_bytes = k_default_max_download_bytes;
    // Every request of the check and the download fails after this long
    // without progress, time limit or not.
    std::chrono::milliseconds idle_limit = k_default_idle_limit;
    // The installer download's slowest pace (see download_pace).
    download_pace pace;
    // Asked at the start of every check: why no update may be offered now
    // (a policy turned updates off, an administrator updates this
    // installation), or none. A refused check sends no request and answers
    // null, as when there is no newer version. Empty: never refused.
    std::function<std::optional<std::string>()> refusal;
    // The host's log, for what the updater decides without being asked to
    // report it (a refused check). Empty: nothing is logged.
    std::function<void(std::string_view line)> log;
};

// The installer kind as used in endpoint variables and platform keys: one of
// "nsis", "msi", "deb", "rpm", "appimage", "app", else "unknown".
std::string_view effective_installer_kind(std::string_view configured);

}  // namespace brenwick::updater
