#include "signing.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

extern char** environ;

namespace brenwick::service {
namespace {

// Runs `minisign` with `args`, stdin from /dev/null so that a key that
// unexpectedly wants a password fails instead of waiting at a prompt.
std::expected<void, std::string> run_minisign(std::vector<std::string> args) {
    args.insert(args.begin(), "minisign");
    std::vector<char*> argv;
    for (auto& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // minisign chats on stdout, and our stdout is the request log; its
    // errors still reach stderr.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, "minisign", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        return std::unexpected(std::string("cannot start minisign: ") + std::strerror(rc));
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return std::unexpected(std::string("waiting for minisign: ") + std::strerror(errno));
        }
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::unexpected("minisign " + args[1] + " failed (status " + std::to_string(status) +
                               ")");
    }
    return {};
}

}  // namespace

std::expected<std::string, std::string> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::unexpected("cannot read " + path.string());
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string base64_encode(std::string_view bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()),
                                  static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(written));
    return out;
}

std::expected<minisign_key, std::string> ensure_minisign_key(
    const std::filesystem::path& state_dir) {
    minisign_key key{state_dir / "minisign.pub", state_dir / "minisign.key"};
    std::error_code ec;
    if (std::filesystem::exists(key.public_key, ec) &&
        std::filesystem::exists(key.secret_key, ec)) {
        return key;
    }
    auto made = run_minisign(
        {"-G", "-f", "-W", "-p", key.public_key.string(), "-s", key.secret_key.string()});
    if (!made) {
        return std::unexpected(made.error());
    }
    ::chmod(key.secret_key.c_str(), 0600);
    return key;
}

std::expected<std::string, std::string> sign_file(const minisign_key& key,
                                                  const std::filesystem::path& file,
                                                  const std::string& trusted_comment) {
    std::filesystem::path signature = file;
    signature += ".minisig";
    auto signed_ok = run_minisign({"-S", "-s", key.secret_key.string(), "-m", file.string(), "-x",
                                   signature.string(), "-t", trusted_comment});
    if (!signed_ok) {
        return std::unexpected(signed_ok.error());
    }
    return read_file(signature);
}

}  // namespace brenwick::service
