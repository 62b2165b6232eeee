// Command lines for the two Windows installer kinds: the argument escapes
// they expect and the argument lists for each install mode.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "updater/config.h"

namespace brenwick::updater {

// NSIS rule: quoted when empty or holding a space, tab or "/"; each double
// quote gets a backslash, backslashes right before a double quote (or the
// closing quote) are doubled.
std::string escape_nsis_argument(std::string_view arg);

// Windows Installer property rule: empty gives four double quotes; text
// without spaces and double quotes stays; else double quotes become four
// and the value (after the first "=" of a "-name=value") or the whole
// argument is wrapped in two double quotes on each side.
std::string escape_msi_argument(std::string_view arg);

// The switches of `mode`, the NSIS installer's update markers, the escaped
// program arguments and the extra installer arguments.
std::vector<std::string> nsis_arguments(install_mode mode,
                                        const std::vector<std::string>& program_args,
                                        const std::vector<std::string>& installer_args);

// msiexec's arguments: install `package` with the switch of `mode`, then
// the properties that start the program again with its arguments.
std::vector<std::string> msi_arguments(const std::filesystem::path& package, install_mode mode,
                                       const std::vector<std::string>& program_args,
                                       const std::vector<std::string>& installer_args);

// "<systemroot>\System32\msiexec.exe", or plain "msiexec.exe" without it.
std::filesystem::path msiexec_program(const std::optional<std::string>& systemroot);

// The arguments joined by single spaces, as the Windows shell takes them.
std::string join_arguments(const std::vector<std::string>& args);

}  // namespace brenwick::updater
