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
    auto signature = sign_file(*key, installer_path, "brenwick-setup.exe (stand-in)");
    if (!signature) {
        return std::unexpected(signature.error());
    }
    auto public_key = read_file(key->public_key);
    if (!public_key) {
        return std::unexpected(public_key.error());
    }
    release.signature_base64 = base64_encode(*signature);
    release.public_key_base64 = base64_encode(*public_key);
    if (auto written =
            write_file(state_dir / "update-pubkey.txt", release.public_key_base64 + "\n");
        !written) {
        return std::unexpected(written.error());
    }
    return release;
}

}  // namespace brenwick::service
