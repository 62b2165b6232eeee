// Policies on Linux: one JSON file that the administrator (or the
// machine's configuration management) writes, root's to change. The
// Debian package installs for the whole machine, so one file for the
// machine is all there is; there is no per-user policy.
#include "platform/policy.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "common/os_error.h"
#include "platform/posix/unique_fd.h"

namespace brenwick::platform {
namespace {

// Far beyond a file of a few policies; a larger one is not read whole.
constexpr std::size_t k_max_policy_file_bytes = 64 * 1024;

struct file_text {
    bool absent = false;
    std::string text;
    std::string failure;  // why it could not be read, when not empty
};

file_text read_policy_text(const std::filesystem::path& file) {
    file_text out;
    const unique_fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd) {
        // Only a missing file (or folder) means "no policy"; a file that is
        // there but not readable is reported, as it was meant to say something.
        if (errno == ENOENT || errno == ENOTDIR)
            out.absent = true;
        else
            out.failure = "cannot be read: " + last_os_error_text();
        return out;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            // A folder in the file's place opens but does not read (EISDIR).
            out.failure = "cannot be read: " + last_os_error_text();
            return out;
        }
        if (got == 0)
            return out;
        out.text.append(buffer, static_cast<std::size_t>(got));
        if (out.text.size() > k_max_policy_file_bytes) {
            out.failure = "larger than " + std::to_string(k_max_policy_file_bytes) + " bytes";
            return out;
        }
    }
}

}  // namespace

policy_set read_policies(const policy_places& places) {
    const std::string source = places.file.string();
    const file_text read = read_policy_text(places.file);
    if (read.absent)
        return {};
    if (!read.failure.empty())
        return {{{"", "file", source, std::nullopt, read.failure}}};
    return policies_from_json(read.text, source);
}

}  // namespace brenwick::platform
