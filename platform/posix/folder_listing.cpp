/*
 * Walks a folder once with the error-code forms of the iterator, so a failing system call gives a
 * result and not an exception.
 */
#include "platform/folder_listing.h"

#include "common/os_error.h"

namespace brenwick::platform {

std::expected<std::vector<std::filesystem::path>, std::string> list_folder(
    const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::directory_iterator entries(folder, ec);
    if (ec)
        return std::unexpected(os_error_text(ec));
    std::vector<std::filesystem::path> paths;
    for (auto it = entries; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        // An error while advancing keeps the paths gathered so far.
        if (ec)
            break;
        paths.push_back(it->path());
    }
    return paths;
}

}  // namespace brenwick::platform
