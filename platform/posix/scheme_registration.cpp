// URL scheme registration the freedesktop way: the desktop entry goes to
// $XDG_DATA_HOME/applications and the default handler to
// $XDG_CONFIG_HOME/mimeapps.list. Both files are replaced atomically (a
// temporary file in the same folder, then rename) so a crash or a reader
// never sees half a file. A mimeapps.list that is a symbolic link (dotfile
// managers keep it so) is written through the link instead of replacing it.
#include "platform/scheme_registration.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <system_error>
#include <vector>

#include "common/os_error.h"
#include "platform/posix/unique_fd.h"

namespace brenwick::platform {
namespace {

std::string os_failure(std::string_view what, const std::filesystem::path& path) {
    return std::string(what) + " " + path.native() + ": " + last_os_error_text();
}

std::filesystem::path home_folder() {
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return home;
    std::array<char, 4096> buffer{};
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir) {
        return found->pw_dir;
    }
    return "/";
}

std::filesystem::path xdg_folder(const char* variable, std::string_view fallback) {
    if (const char* value = std::getenv(variable); value && value[0] == '/')
        return value;
    return home_folder() / fallback;
}

bool write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Replaces `path` with `text`: written and synced beside it, then renamed
// over it. Keeps the mode of the file it replaces.
std::expected<void, std::string> replace_file(const std::filesystem::path& path,
                                              std::string_view text) {
    mode_t mode = 0644;
    if (struct stat info{}; ::stat(path.c_str(), &info) == 0)
        mode = info.st_mode & 07777;
    const auto temp = path.parent_path() /
                      ("." + path.filename().native() + ".tmp-" + std::to_string(::getpid()));
    ::unlink(temp.c_str());  // left over by an earlier run that had our pid
    unique_fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
    if (!fd)
        return std::unexpected(os_failure("create", temp));
    const bool written =
        write_all(fd.get(), text) && ::fchmod(fd.get(), mode) == 0 && ::fsync(fd.get()) == 0;
    const std::string failure = written ? std::string() : os_failure("write", temp);
    // Closed here rather than by the owner: a write the system delayed can
    // still fail at the close, and the file must then not replace the old.
    if (::close(fd.release()) != 0 || !written) {
        ::unlink(temp.c_str());
        return std::unexpected(failure.empty() ? os_failure("close", temp) : failure);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const auto error = os_failure("rename", path);
        ::unlink(temp.c_str());
        return std::unexpected(error);
    }
    return {};
}

std::expected<std::string, std::string> read_text_or_empty(const std::filesystem::path& path) {
    const unique_fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        if (errno == ENOENT)
            return std::string();
        return std::unexpected(os_failure("open", path));
    }
    std::string text;
    std::array<char, 16384> buffer{};
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            return std::unexpected(os_failure("read", path));
        }
        if (n == 0)
            break;
        text.append(buffer.data(), static_cast<std::size_t>(n));
    }
    return text;
}

std::expected<void, std::string> make_folder(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec)
        return std::unexpected("create " + folder.native() + ": " + os_error_text(ec));
    return {};
}

std::expected<void, std::string> write_desktop_entry(const url_scheme_registration& registration) {
    const auto folder = user_data_home() / "applications";
    if (auto made = make_folder(folder); !made)
        return made;
    return replace_file(folder / registration.desktop_file_name, registration.desktop_entry);
}

std::expected<void, std::string> write_mimeapps(const url_scheme_registration& registration) {
    const auto folder = user_config_home();
    if (auto made = make_folder(folder); !made)
        return made;
    auto path = folder / "mimeapps.list";
    std::error_code ec;
    if (std::filesystem::is_symlink(path, ec)) {
        const auto target = std::filesystem::weakly_canonical(path, ec);
        if (ec)
            return std::unexpected("resolve " + path.native() + ": " + os_error_text(ec));
        path = target;
    }
    const auto current = read_text_or_empty(path);
    if (!current)
        return std::unexpected(current.error());
    return replace_file(path, registration.update_mimeapps(*current));
}

}  // namespace

std::expected<std::string, std::string> current_program_path() {
    std::error_code ec;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return std::unexpected("/proc/self/exe: " + os_error_text(ec));
    return path.native();
}

std::filesystem::path user_data_home() {
    return xdg_folder("XDG_DATA_HOME", ".local/share");
}

std::filesystem::path user_config_home() {
    return xdg_folder("XDG_CONFIG_HOME", ".config");
}

std::expected<void, std::string> write_url_scheme_registration(
    const url_scheme_registration& registration) {
    if (registration.desktop_file_name.empty() || !registration.update_mimeapps) {
        return std::unexpected("nothing to register");
    }
    try {
        if (auto written = write_desktop_entry(registration); !written)
            return written;
        return write_mimeapps(registration);
    } catch (const std::exception& error) {
        return std::unexpected(std::string("scheme registration: ") + error.what());
    }
}

namespace {

// The value of `key` in `group` of a desktop-entry style file.
std::optional<std::string> ini_value(std::string_view text, std::string_view group,
                                     std::string_view key) {
    bool in_group = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        auto end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (line.starts_with('['))
            in_group = line == group;
        else if (in_group && line.starts_with(key) && line.size() > key.size() &&
                 line[key.size()] == '=')
            return std::string(line.substr(key.size() + 1));
    }
    return std::nullopt;
}

// The folders of a colon-separated XDG list, or `fallback`'s.
std::vector<std::filesystem::path> xdg_dirs(const char* variable, std::string_view fallback) {
    const char* value = std::getenv(variable);
    std::string_view list = value && *value ? std::string_view(value) : fallback;
    std::vector<std::filesystem::path> dirs;
    while (!list.empty()) {
        const auto colon = list.find(':');
        const auto item = list.substr(0, colon);
        if (item.starts_with('/'))
            dirs.emplace_back(item);
        if (colon == std::string_view::npos)
            break;
        list.remove_prefix(colon + 1);
    }
    return dirs;
}

}  // namespace

std::expected<std::string, std::string> find_url_scheme_handler(std::string_view scheme) {
    const std::string mime = "x-scheme-handler/" + std::string(scheme);
    std::vector<std::filesystem::path> lists = {user_config_home() / "mimeapps.list"};
    for (const auto& dir : xdg_dirs("XDG_CONFIG_DIRS", "/etc/xdg"))
        lists.push_back(dir / "mimeapps.list");
    std::vector<std::filesystem::path> applications = {user_data_home() / "applications"};
    for (const auto& dir : xdg_dirs("XDG_DATA_DIRS", "/usr/local/share:/usr/share"))
        applications.push_back(dir / "applications");
    // A file that is missing, unreadable or empty names nothing.
    for (const auto& list : lists) {
        const auto text = read_text_or_empty(list);
        if (!text || text->empty())
            continue;
        const auto value = ini_value(*text, "[Default Applications]", mime);
        if (!value || value->empty())
            continue;
        const std::string desktop = value->substr(0, value->find(';'));
        for (const auto& folder : applications) {
            const auto entry = read_text_or_empty(folder / desktop);
            if (!entry || entry->empty())
                continue;
            const auto exec = ini_value(*entry, "[Desktop Entry]", "Exec");
            return desktop + " (" + (folder / desktop).native() + "), Exec=" + exec.value_or("");
        }
        return std::unexpected(list.native() + " names " + desktop + ", which is not installed");
    }
    return std::unexpected("no default application for " + mime);
}

}  // namespace brenwick::platform
