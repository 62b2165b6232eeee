#include "updater/install.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>

#include "common/os_error.h"
#include "platform/known_folders.h"
#include "platform/process.h"
#include "platform/shell_open.h"
#include "platform/utf8_path.h"
#include "updater/installer_args.h"
#include "updater/zip_extract.h"

namespace brenwick::updater {
namespace {

namespace fs = std::filesystem;

bool starts_with(std::span<const std::uint8_t> bytes, std::initializer_list<std::uint8_t> prefix) {
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

std::string random_suffix() {
    static constexpr std::string_view alphabet =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device device;
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string out;
    for (int i = 0; i < 10; ++i) {
        out += alphabet[pick(device)];
    }
    return out;
}

// A fresh folder of our own: never reuse one that already exists, since
// another user could have prepared it in a shared temporary folder.
std::expected<fs::path, std::string> create_update_folder(const updater_config& config,
                                                          std::string_view version) {
    const fs::path root = config.temp_root.empty() ? platform::temp_folder() : config.temp_root;
    if (root.empty()) {
        // Never a folder relative to wherever the program was started.
        return std::unexpected(std::string("no private temporary folder is available"));
    }
    const std::string stem = config.product_name + "-" + std::string(version) + "-updater-";
    for (int attempt = 0; attempt < 16; ++attempt) {
        const fs::path folder = root / platform::path_from_utf8(stem + random_suffix());
        const auto created = platform::create_owner_only_folder(folder);
        if (!created) {
            return std::unexpected("could not create \"" + platform::utf8_from_path(folder) +
                                   "\": " + created.error());
        }
        if (*created) {
            return folder;
        }
    }
    return std::unexpected(std::string("could not create the updater's temporary folder"));
}

std::expected<void, std::string> write_file(const fs::path& path,
                                            std::span<const std::uint8_t> bytes) {
    if (auto written = platform::write_file(path, bytes); !written) {
        return std::unexpected("could not write \"" + platform::utf8_from_path(path) +
                               "\": " + written.error());
    }
    return {};
}

bool for_windows(const updater_config& config) {
    return config.os_name == "windows";
}

// The kinds this system installs: Windows takes its two installer kinds,
// the others a Debian package.
bool installs_here(installer_kind kind, const updater_config& config) {
    if (for_windows(config)) {
        return kind == installer_kind::nsis || kind == installer_kind::msi;
    }
    return kind == installer_kind::deb;
}

const char* extension_of(installer_kind kind) {
    switch (kind) {
        case installer_kind::nsis:
            return ".exe";
        case installer_kind::msi:
            return ".msi";
        case installer_kind::deb:
            return ".deb";
        case installer_kind::zip:
            break;
    }
    return ".zip";
}

// The first installer file of the folder for this system, in the folder's
// listing order: ".exe" or ".msi" on Windows, ".deb" elsewhere. The
// extension test is case-sensitive.
std::optional<std::pair<fs::path, installer_kind>> find_installer(const fs::path& folder,
                                                                  const updater_config& config) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const auto extension = entry.path().extension();
        if (!entry.is_regular_file(ec)) {
            continue;
        }
        for (const auto kind : {installer_kind::nsis, installer_kind::msi, installer_kind::deb}) {
            if (extension == extension_of(kind) && installs_here(kind, config)) {
                return std::pair{entry.path(), kind};
            }
        }
    }
    return std::nullopt;
}

// The package installer's opener as an absolute path, found the way every
// program start searches (the host's folder, then PATH's absolute folders),
// so that the exec that starts it never searches an empty or relative PATH
// entry, which would mean whatever folder the program was started in.
std::expected<fs::path, std::string> package_handler_path() {
#ifdef _WIN32
    return fs::path(k_package_handler);
#else
    auto found = platform::find_posix_program(k_package_handler);
    if (!found) {
        return std::unexpected("the desktop's package installer (" +
                               std::string(k_package_handler) + ") was not found");
    }
    return *found;
#endif
}

installer_launch command_for(const fs::path& installer, installer_kind kind,
                             const updater_config& config, const fs::path& package_handler) {
    if (kind == installer_kind::nsis) {
        return {
            installer, nsis_arguments(config.mode, config.program_args, config.installer_args), {}};
    }
    if (kind == installer_kind::deb) {
        // Opened, never run: the package installer asks for what it needs
        // and installs the package as the system's package manager does.
        return {package_handler, {platform::utf8_from_path(installer)}, {}};
    }
    const char* systemroot = std::getenv("SYSTEMROOT");
    return {msiexec_program(systemroot ? std::optional<std::string>(systemroot) : std::nullopt),
            msi_arguments(installer, config.mode, config.program_args, config.installer_args),
            {}};
}

// The command for `installer`, with the file held until it has started.
std::expected<installer_launch, std::string> held_command(const fs::path& installer,
                                                          installer_kind kind,
                                                          const updater_config& config,
                                                          const fs::path& package_handler) {
    auto hold = platform::hold_against_writes(installer);
    if (!hold) {
        return std::unexpected("could not hold \"" + platform::utf8_from_path(installer) +
                               "\": " + hold.error());
    }
    installer_launch launch = command_for(installer, kind, config, package_handler);
    launch.hold = std::move(*hold);
    return launch;
}

}  // namespace

std::optional<installer_kind> detect_installer_kind(std::span<const std::uint8_t> bytes) {
    if (starts_with(bytes, {0x50, 0x4B, 0x03, 0x04}) ||
        starts_with(bytes, {0x50, 0x4B, 0x05, 0x06}) ||
        starts_with(bytes, {0x50, 0x4B, 0x07, 0x08}) ||
        starts_with(bytes, {0x50, 0x4B, 0x30, 0x30, 0x50, 0x4B, 0x03, 0x04})) {
        return installer_kind::zip;
    }
    if (starts_with(bytes, {'M', 'Z'})) {
        return installer_kind::nsis;
    }
    if (starts_with(bytes, {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1})) {
        return installer_kind::msi;
    }
    // "!<arch>\n", then the first member's 16-byte name field.
    if (starts_with(bytes, {'!', '<', 'a', 'r', 'c', 'h', '>', '\n', 'd', 'e', 'b',
                            'i', 'a', 'n', '-', 'b', 'i', 'n', 'a',  'r', 'y'})) {
        return installer_kind::deb;
    }
    return std::nullopt;
}

std::expected<installer_launch, std::string> prepare_installer(std::span<const std::uint8_t> bytes,
                                                               const updater_config& config,
                                                               std::string_view version) {
    const auto kind = detect_installer_kind(bytes);
    // Windows refuses what it does not know, as it always has; elsewhere
    // a known kind for another system gets a text that says so.
    if (!kind || (for_windows(config) && *kind == installer_kind::deb)) {
        return std::unexpected(std::string("invalid updater binary format"));
    }
    if (*kind != installer_kind::zip && !installs_here(*kind, config)) {
        return std::unexpected(std::string("the update's installer is not for this system"));
    }
    // Looked up before anything is written: without it nothing could be opened.
    fs::path package_handler;
    if (!for_windows(config)) {
        auto found = package_handler_path();
        if (!found) {
            return std::unexpected(found.error());
        }
        package_handler = std::move(*found);
    }
    auto folder = create_update_folder(config, version);
    if (!folder) {
        return std::unexpected(folder.error());
    }
    if (*kind == installer_kind::zip) {
        if (auto extracted = extract_zip(bytes, *folder); !extracted) {
            return std::unexpected(extracted.error());
        }
        const auto found = find_installer(*folder, config);
        if (!found) {
            return std::unexpected(
                std::string("binary for the current target not found in the archive"));
        }
        return held_command(found->first, found->second, config, package_handler);
    }
    const std::string name =
        config.product_name + "-" + std::string(version) + "-installer" + extension_of(*kind);
    const fs::path installer = *folder / platform::path_from_utf8(name);
    if (auto written = write_file(installer, bytes); !written) {
        return std::unexpected(written.error());
    }
    // Never executable: a file that is only opened keeps the owner's read
    // and write permission alone (the folder is the owner's only, too).
    if (!for_windows(config)) {
        std::error_code ec;
        fs::permissions(installer, fs::perms::owner_read | fs::perms::owner_write,
                        fs::perm_options::replace, ec);
        if (ec) {
            return std::unexpected("could not restrict \"" + platform::utf8_from_path(installer) +
                                   "\": " + ec.message());
        }
    }
    return held_command(installer, *kind, config, package_handler);
}

std::expected<void, std::string> install_update(std::span<const std::uint8_t> bytes,
                                                const updater_config& config,
                                                std::string_view version) {
    auto launch = prepare_installer(bytes, config, version);
    if (!launch) {
        return std::unexpected(launch.error());
    }
    const auto& open = config.hooks.open ? config.hooks.open : platform::shell_open;
    if (auto started = open(launch->program, launch->args); !started) {
        return std::unexpected(started.error());
    }
    // The run ends here as a normal end would: what the host records of an
    // unfinished run is closed first, or every update would be reported as
    // a crash at the next start.
    if (config.hooks.before_exit) {
        config.hooks.before_exit();
    }
    if (config.hooks.exit) {
        config.hooks.exit(0);
        return {};
    }
    // The installer replaces our files: leave at once, without running
    // destructors that other threads may still race with.
    std::fflush(nullptr);
    std::_Exit(0);
}

}  // namespace brenwick::updater
