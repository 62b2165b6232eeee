// Listing the entries of a folder, with the system's own failure text.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace brenwick::platform {

// The full paths of the entries directly in `folder` (files and folders,
// without "." and ".."), in no particular order. Fails with the system's
// text (" (os error N)" form, a Windows error code on Windows) when the
// folder cannot be opened; an error later in the listing ends it early.
std::expected<std::vector<std::filesystem::path>, std::string> list_folder(
    const std::filesystem::path& folder);

}  // namespace brenwick::platform
