// The recording stand-in on POSIX: argv as it is, and O_APPEND, which makes
// each write land whole at the end of the file.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "recorder_system.h"

namespace recorder {

invocation current_invocation(int argc, char** argv) {
    invocation started;
    const std::string program = argv[0];
    started.program = program.substr(program.find_last_of('/') + 1);
    started.args.assign(argv + 1, argv + argc);
    return started;
}

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

bool exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

void hold(const std::string& path) {
    // Left open on purpose: the process's end closes it.
    (void)::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

bool append_line(const std::string& path, const std::string& line) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    ::close(fd);
    return written;
}

bool write_stream(int stream, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(stream, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace recorder
