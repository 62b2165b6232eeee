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

#include "updater/config.h"

namespace brenwick::updater {

enum class installer_kind { zip, nsis, msi };

// The kind from the first bytes: ZIP local-header, end or spanning marks (or
// the "PK00PK" spanned form), "MZ" for an NSIS executable, the compound-file
// signature for a Windows Installer package. Nothing for anything else.
std::optional<installer_kind> detect_installer_kind(std::span<const std::uint8_t> bytes);

// What to start and with which arguments.
struct installer_launch {
    std::filesystem::path program;
    std::vector<std::string> args;
};

// Writes the installer into a new folder "<product>-<version>-updater-<random>"
// under the temporary folder (a ZIP archive is extracted there and its first
// ".exe" or ".msi" file taken) and builds its command. Fails with "invalid
// updater binary format", "binary for the current target not found in the
// archive", the archive's refusal, or the system's text.
std::expected<installer_launch, std::string> prepare_installer(std::span<const std::uint8_t> bytes,
                                                               const updater_config& config,
                                                               std::string_view version);

// Prepares the installer, starts it through `config.hooks.open` (or the
// platform's "open") and ends the program with status 0 through
// `config.hooks.exit`. Returns only on failure, or when a test's exit hook
// returns. A start that fails is reported and the program keeps running.
std::expected<void, std::string> install_update(std::span<const std::uint8_t> bytes,
                                                const updater_config& config,
                                                std::string_view version);

}  // namespace brenwick::updater
