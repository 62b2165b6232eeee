#include "update_release.h"

#include <fstream>

#include "signing.h"

namespace brenwick::service {
namespace {

// Enough of a Windows executable's look for the updater's kind detection;
// nothing here runs.
std::string fake_installer_bytes() {
    std::string bytes = "MZ";
    bytes += std::string(58, '\0');
    bytes +=
        "Brenwick stand-in installer. This is not a program; it only carries\n"
        "the first bytes of one so that the updater takes it for an NSIS installer.\n";
    for (int i = 0; i < 64; ++i) {
        bytes += static_cast<char>(i * 7 + 3);
    }
    return bytes;
}

std::expected<void, std::string> write_file(const std::filesystem::path& path,
                                            const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
        return std::unexpected("cannot write " + path.string());
    }
    return {};
}

}  // namespace

std::expected<update_release, std::string> prepare_update_release(
    const std::filesystem::path& state_dir) {
    update_release release;
    release.installer = fake_installer_bytes();
    release.tampered = release.installer;
    release.tampered.back() = static_cast<char>(release.tampered.back() ^ 0x01);

    auto key = ensure_minisign_key(state_dir);
    if (!key) {
        return std::unexpected(key.error());
    }
    auto installer_path = state_dir / "brenwick-setup.exe";
    if (auto written = write_file(installer_path, release.installer); !written) {
        return std::unexpected(written.error());
    }
    release.installer_path = installer_path;
    release.secret_key = key->secret_key;
    auto public_key = read_file(key->public_key);
    if (!public_key) {
        return std::unexpected(public_key.error());
    }
    release.public_key_base64 = base64_encode(*public_key);
    if (auto written =
            write_file(state_dir / "update-pubkey.txt", release.public_key_base64 + "\n");
        !written) {
        return std::unexpected(written.error());
    }
    return release;
}

std::expected<std::string, std::string> update_release::signature_for(
    const std::string& version) const {
    std::lock_guard guard(made->lock);
    if (const auto it = made->by_version.find(version); it != made->by_version.end()) {
        return it->second;
    }
    const minisign_key key{{}, secret_key};
    auto signature = sign_file(key, installer_path, "brenwick " + version + " brenwick-setup.exe");
    if (!signature) {
        return std::unexpected(signature.error());
    }
    return made->by_version[version] = base64_encode(*signature);
}

}  // namespace brenwick::service
