#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/os_error.h"
#include "platform/posix/unique_fd.h"

namespace brenwick::platform {

std::expected<void, std::string> write_file(const std::filesystem::path& path,
                                            std::span<const std::uint8_t> bytes) {
    // A link in the file's place is refused (ELOOP), never written through:
    // it could send the bytes into another file of the user's.
    unique_fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (!fd)
        return std::unexpected(last_os_error_text());
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::unexpected(last_os_error_text());
        written += static_cast<std::size_t>(n);
    }
    // A full disk on a network or delayed-allocation file system shows up here.
    if (::close(fd.release()) != 0)
        return std::unexpected(last_os_error_text());
    return {};
}

std::expected<bool, std::string> create_owner_only_folder(const std::filesystem::path& folder) {
    if (::mkdir(folder.c_str(), 0700) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    return std::unexpected(last_os_error_text());
}

file_hold::~file_hold() = default;

std::expected<file_hold, std::string> hold_against_writes(const std::filesystem::path&) {
    return file_hold();
}

}  // namespace brenwick::platform
