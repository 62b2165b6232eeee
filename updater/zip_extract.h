// Extracting the ZIP archive that carries an installer.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace brenwick::updater {

// Extracts every entry of the archive `bytes` into the existing folder
// `folder`. An archive with an entry that could land outside the folder (an
// absolute name, a drive, a ".." component) or that is a symbolic link is
// refused before anything is written. Fails with a text naming the entry,
// or libzip's or the system's text.
// One entry of an archive as extraction would write it.
struct zip_plan_entry {
    std::filesystem::path relative;  // below the target folder, never empty
    bool directory = false;
};

// Opens the archive `bytes` and checks every entry as `extract_zip` does,
// without writing anything: the entries in archive order, or the refusal.
std::expected<std::vector<zip_plan_entry>, std::string> plan_zip(
    std::span<const std::uint8_t> bytes);

std::expected<void, std::string> extract_zip(std::span<const std::uint8_t> bytes,
                                             const std::filesystem::path& folder);

}  // namespace brenwick::updater
