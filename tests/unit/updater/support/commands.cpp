#include "tests/unit/updater/support/commands.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "common/base64.h"
#include "tests/unit/updater/support/temp_folder.h"

namespace brenwick::test {

int run_command(const std::vector<std::string>& argv) {
    std::vector<std::string> owned = argv;
    std::vector<char*> args;
    for (auto& a : owned) {
        args.push_back(a.data());
    }
    args.push_back(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        return -1;
    }
    if (child == 0) {
        const int null_fd = open("/dev/null", O_RDWR);
        dup2(null_fd, 0);
        dup2(null_fd, 1);
        dup2(null_fd, 2);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    if (waitpid(child, &status, 0) < 0) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void run_or_throw(const std::vector<std::string>& argv) {
    if (run_command(argv) != 0) {
        std::string line;
        for (const auto& a : argv) {
            line += a + " ";
        }
        throw std::runtime_error("command failed: " + line);
    }
}

minisign_keys make_minisign_keys(const std::filesystem::path& folder, const std::string& name) {
    minisign_keys keys{folder / (name + ".pub"), folder / (name + ".key")};
    run_or_throw({"minisign", "-G", "-W", "-f", "-p", keys.public_key.string(), "-s",
                  keys.secret_key.string()});
    return keys;
}

std::filesystem::path minisign_sign(const minisign_keys& keys, const std::filesystem::path& file,
                                    bool legacy, const std::string& comment) {
    const auto signature =
        std::filesystem::path(file.string() + (legacy ? ".legacy" : "") + ".sig");
    std::vector<std::string> argv{"minisign", "-S",          "-s", keys.secret_key.string(),
                                  "-m",       file.string(), "-x", signature.string(),
                                  "-t",       comment};
    if (legacy) {
        argv.emplace_back("-l");
    }
    run_or_throw(argv);
    return signature;
}

std::string base64_of_file(const std::filesystem::path& path) {
    const std::string content = read_file(path);
    return encode_base64(reinterpret_cast<const std::uint8_t*>(content.data()), content.size());
}

}  // namespace brenwick::test
