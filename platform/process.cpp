#include "platform/process.h"

#include "platform/utf8_path.h"

namespace brenwick::platform {
namespace {

void split_into(std::string_view text, char separator,
                const std::function<void(std::string_view)>& each) {
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(separator, start), text.size());
        each(text.substr(start, end - start));
        start = end + 1;
    }
}

}  // namespace

std::vector<std::filesystem::path> windows_search_folders(
    const std::filesystem::path& own_folder, const std::filesystem::path& system_folder,
    const std::filesystem::path& windows_folder, std::string_view path_variable) {
    // PowerShell lives in a folder of its own that only PATH names; looked
    // up there before PATH, a powershell.exe that another account put in a
    // folder on the machine's PATH is never the one started.
    std::vector<std::filesystem::path> folders{
        own_folder, system_folder / "WindowsPowerShell" / "v1.0", system_folder, windows_folder};
    split_into(path_variable, ';', [&](std::string_view entry) {
        if (!entry.empty()) {
            // Not path(entry): on Windows that reads the bytes as the C
            // runtime's narrow characters, not as UTF-8, and a Korean folder
            // name would be lost.
            folders.push_back(path_from_utf8(entry));
        }
    });
    return folders;
}

std::vector<std::filesystem::path> posix_search_folders(const std::filesystem::path& own_folder,
                                                        std::string_view path_variable) {
    std::vector<std::filesystem::path> folders{own_folder};
    split_into(path_variable, ':', [&](std::string_view entry) {
        if (entry.starts_with('/')) {
            folders.emplace_back(entry);
        }
    });
    return folders;
}

std::optional<std::filesystem::path> find_program(
    std::string_view name, std::string_view extension,
    const std::vector<std::filesystem::path>& folders,
    const std::function<bool(const std::filesystem::path&)>& exists) {
    const std::filesystem::path file_name =
        path_from_utf8(std::string(name) + std::string(extension));
    for (const auto& folder : folders) {
        if (folder.empty()) {
            continue;
        }
        auto candidate = folder / file_name;
        if (exists(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

std::string quote_windows_argument(std::string_view argument, bool always_quote) {
    const bool quote =
        always_quote || argument.empty() || argument.find_first_of(" \t") != std::string_view::npos;
    std::string out;
    if (quote) {
        out.push_back('"');
    }
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
        } else {
            if (c == '"') {
                out.append(backslashes + 1, '\\');
            }
            backslashes = 0;
        }
        out.push_back(c);
    }
    if (quote) {
        out.append(backslashes, '\\');
        out.push_back('"');
    }
    return out;
}

std::expected<std::string, launch_error> windows_command_line(
    std::string_view program, const std::vector<std::string>& arguments) {
    const launch_error nul{launch_error::kind::nul_byte, 0};
    if (program.find('\0') != std::string_view::npos) {
        return std::unexpected(nul);
    }
    std::string line = quote_windows_argument(program, true);
    for (const auto& argument : arguments) {
        if (argument.find('\0') != std::string::npos) {
            return std::unexpected(nul);
        }
        line.push_back(' ');
        line += quote_windows_argument(argument);
    }
    return line;
}

}  // namespace brenwick::platform
