// The private temporary folder on POSIX. Every check uses lstat, so a link
// planted under the expected name is seen as a link and refused, never
// followed; the owner and mode tell a folder that another local user made
// in the shared /tmp from one of ours. There is a window between mkdir and
// lstat, but mkdir never follows a link and fails on any existing name, and
// what we check is what we then use: nobody but us can change a folder that
// is ours with mode 0700.
#include "platform/private_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "common/os_error.h"

namespace brenwick::platform {
namespace {

std::string quoted(const std::filesystem::path& path) {
    return "\"" + path.string() + "\"";
}

std::string mode_text(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// The variable's value when it names an absolute folder, else empty.
std::filesystem::path absolute_from_env(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value != '/')
        return {};
    return std::filesystem::path(value);
}

}  // namespace

std::expected<void, std::string> check_private_folder(const std::filesystem::path& folder) {
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) {
        if (errno == ENOENT)
            return std::unexpected(quoted(folder) + " is missing");
        return std::unexpected(quoted(folder) + ": " + last_os_error_text());
    }
    if (S_ISLNK(info.st_mode))
        return std::unexpected(quoted(folder) + " is a link");
    if (!S_ISDIR(info.st_mode))
        return std::unexpected(quoted(folder) + " is not a folder");
    if (info.st_uid != ::geteuid())
        return std::unexpected(quoted(folder) + " belongs to another user");
    if ((info.st_mode & 07777) != 0700) {
        return std::unexpected(quoted(folder) + " is open to other users (mode " +
                               mode_text(info.st_mode) + ")");
    }
    return {};
}

std::expected<void, std::string> make_private_folder(const std::filesystem::path& folder) {
    // The umask can only take bits away from 0700, and a folder that lost
    // its owner's bits fails the check below, as it should.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return std::unexpected(quoted(folder) + ": " + last_os_error_text());
    return check_private_folder(folder);
}

std::expected<std::filesystem::path, std::string> private_temp_folder() {
    const std::filesystem::path tmpdir = absolute_from_env("TMPDIR");
    if (!tmpdir.empty() && check_private_folder(tmpdir))
        return tmpdir;
    const std::filesystem::path runtime = absolute_from_env("XDG_RUNTIME_DIR");
    if (!runtime.empty() && check_private_folder(runtime))
        return runtime;
    const std::filesystem::path base = tmpdir.empty() ? std::filesystem::path("/tmp") : tmpdir;
    const auto own = base / ("brenwick-" + std::to_string(::geteuid()));
    if (auto made = make_private_folder(own); !made)
        return std::unexpected(made.error());
    return own;
}

}  // namespace brenwick::platform
