// Installing a verified update: recognise the installer, put it into a new
// temporary folder, start it and end the program.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "updater/config.h"

namespace brenwick::updater {

enum class installer_kind { zip, nsis, msi, deb };

// The kind from the first bytes: ZIP local-header, end or spanning marks (or
// the "PK00PK" spanned form), "MZ" for an NSIS executable, the compound-file
// signature for a Windows Installer package, an "ar" archive whose first
// member is "debian-binary" for a Debian package. Nothing for anything else.
std::optional<installer_kind> detect_installer_kind(std::span<const std::uint8_t> bytes);

// The program that hands a Debian package to the desktop's package
// installer: the desktop's default handler for the file.
inline constexpr const char* k_package_handler = "xdg-open";

// What to start and with which arguments.
struct installer_launch {
    std::filesystem::path program;
    std::vector<std::string> args;
    // The installer file, held against changes until it has been started.
    platform::file_hold hold;
};

// Writes the installer into a new folder "<product>-<version>-updater-<random>"
// under the temporary folder, which only the user may enter (a ZIP archive
// is extracted there and its first installer file taken), holds the file
// against changes (platform::hold_against_writes) and builds its command. Which kinds install
// depends on `config.os_name`: on Windows an NSIS installer (".exe") or a Windows Installer package
// (".msi"), started with the updater's switches; elsewhere a Debian package (".deb"), written
// without execute permission and handed to the desktop's package installer (k_package_handler,
// found as an absolute path in the host's folder or PATH's absolute folders, before anything is
// written; "the desktop's package installer (xdg-open) was not found" when none holds it).
// Fails with "invalid updater binary format", "binary for the current target not found in the
// archive", "the update's installer is not for this system" (a kind that only another system
// installs), the archive's refusal, or the system's text.
std::expected<installer_launch, std::string> prepare_installer(std::span<const std::uint8_t> bytes,
                                                               const updater_config& config,
                                                               std::string_view version);

// Prepares the installer, starts it through `config.hooks.open` (or the
// platform's "open"), calls `config.hooks.before_exit` and ends the program
// with status 0 through `config.hooks.exit`. Returns only on failure, or when a test's exit hook
// returns. A start that fails is reported and the program keeps running.
std::expected<void, std::string> install_update(std::span<const std::uint8_t> bytes,
                                                const updater_config& config,
                                                std::string_view version);

}  // namespace brenwick::updater
