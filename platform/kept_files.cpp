/*
 * Thins out a folder by file name alone: matching names are gathered, sorted bytewise and deleted
 * from the front, so no file time is read.
 */
#include <algorithm>
#include <system_error>
#include <vector>

#include "platform/files.h"
#include "platform/utf8_path.h"

namespace brenwick::platform {

void keep_newest_files(const std::filesystem::path& folder, std::string_view prefix,
                       std::string_view suffix, std::size_t keep) {
    std::error_code ec;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        std::string name = utf8_from_path(entry.path().filename());
        if (name.starts_with(prefix) && name.ends_with(suffix))
            names.push_back(std::move(name));
    }
    if (names.size() <= keep)
        return;
    std::ranges::sort(names);
    // With 5 names and keep 3, i takes 0 and 1: the two that sort first go.
    for (std::size_t i = 0; i + keep < names.size(); ++i)
        std::filesystem::remove(folder / path_from_utf8(names[i]), ec);
}

}  // namespace brenwick::platform
