#include "options.h"

#include <charconv>

namespace brenwick::service {
namespace {

std::optional<int> parse_port(std::string_view text) {
    int port = 0;
    const auto* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, port);
    if (ec != std::errc{} || ptr != end || port < 1 || port > 65535) {
        return std::nullopt;
    }
    return port;
}

// Semantic versions only loosely: the updater under test decides what it
// accepts, and tests may want to offer odd texts on purpose. Only control
// characters are kept out, since the version ends up in a JSON document.
bool plausible_version(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            return false;
        }
    }
    return true;
}

struct option_applier {
    service_options& out;

    std::expected<void, std::string> apply(std::string_view name, std::string_view value) {
        if (name == "--main-port" || name == "--content-port") {
            auto port = parse_port(value);
            if (!port) {
                return std::unexpected(std::string(name) +
                                       ": not a port number: " + std::string(value));
            }
            (name == "--main-port" ? out.main_port : out.content_port) = *port;
        } else if (name == "--state-dir") {
            if (value.empty()) {
                return std::unexpected("--state-dir: empty path");
            }
            out.state_dir = std::filesystem::path(value);
        } else if (name == "--offer-update") {
            if (!plausible_version(value)) {
                return std::unexpected("--offer-update: not a version: " + std::string(value));
            }
            out.offer_update = std::string(value);
        } else if (name == "--release-dir") {
            if (value.empty()) {
                return std::unexpected("--release-dir: empty path");
            }
            out.release_dir = std::filesystem::path(value);
        } else if (name == "--today") {
            out.today = parse_date(value);
            if (!out.today) {
                return std::unexpected("--today: not a YYYY-MM-DD date: " + std::string(value));
            }
        } else {
            return std::unexpected("unknown option: " + std::string(name));
        }
        return {};
    }
};

}  // namespace

std::expected<std::filesystem::path, std::string> default_state_dir(const env_lookup& env) {
    if (auto state = env("XDG_STATE_HOME"); state && !state->empty()) {
        return std::filesystem::path(*state) / "brenwick-service";
    }
    if (auto home = env("HOME"); home && !home->empty()) {
        return std::filesystem::path(*home) / ".local" / "state" / "brenwick-service";
    }
    return std::unexpected("neither XDG_STATE_HOME nor HOME is set; give --state-dir");
}

std::optional<std::chrono::year_month_day> parse_date(std::string_view text) {
    int y = 0;
    unsigned m = 0;
    unsigned d = 0;
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
        return std::nullopt;
    }
    auto number = [&](std::size_t pos, std::size_t len, auto& value) {
        const char* first = text.data() + pos;
        auto [ptr, ec] = std::from_chars(first, first + len, value);
        return ec == std::errc{} && ptr == first + len;
    };
    if (!number(0, 4, y) || !number(5, 2, m) || !number(8, 2, d)) {
        return std::nullopt;
    }
    std::chrono::year_month_day date{std::chrono::year{y}, std::chrono::month{m},
                                     std::chrono::day{d}};
    if (!date.ok()) {
        return std::nullopt;
    }
    return date;
}

std::expected<service_options, std::string> parse_options(std::span<const std::string> args,
                                                          const env_lookup& env) {
    service_options out;
    option_applier applier{out};
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        if (arg == "--help" || arg == "-h") {
            out.help = true;
            continue;
        }
        if (arg == "--prepare-only") {
            out.prepare_only = true;
            continue;
        }
        std::string_view name = arg;
        std::string_view value;
        if (auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        } else if (i + 1 < args.size()) {
            value = args[++i];
        } else {
            return std::unexpected(std::string(arg) + ": missing value");
        }
        if (auto applied = applier.apply(name, value); !applied) {
            return std::unexpected(applied.error());
        }
    }
    if (out.main_port == out.content_port) {
        return std::unexpected("--main-port and --content-port must differ");
    }
    if (out.state_dir.empty()) {
        auto dir = default_state_dir(env);
        if (!dir) {
            return std::unexpected(dir.error());
        }
        out.state_dir = *dir;
    }
    return out;
}

std::string usage_text() {
    return "usage: brenwick-service [options]\n"
           "  --main-port N        main web site port (default 47801)\n"
           "  --content-port N     content server port (default 47802)\n"
           "  --state-dir PATH     certificates, keys and logs\n"
           "                       (default $XDG_STATE_HOME/brenwick-service)\n"
           "  --offer-update VER   serve an update manifest offering VER\n"
           "  --release-dir PATH   serve a release folder: its update.json as the manifest,\n"
           "                       its files under /releases/\n"
           "  --today YYYY-MM-DD   date the schedule events are built around\n"
           "  --prepare-only       make certificates and keys in the state folder, then exit\n";
}

}  // namespace brenwick::service
