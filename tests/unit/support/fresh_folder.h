// A new folder of the test's own under the temporary folder, made the same
// way on every platform: a random name and create_directory, which reports
// a name that is taken instead of reusing the folder behind it (mkdtemp's
// rule, without mkdtemp, which Windows lacks).
#pragma once

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace brenwick::test {

// A new, empty folder named `prefix`, "-" and six random letters or digits
// in the temporary folder (std::filesystem::temp_directory_path: TMPDIR on
// POSIX, TMP on Windows); on POSIX open to its owner only, as mkdtemp makes
// it. Throws std::runtime_error when no folder can be made there.
inline std::filesystem::path fresh_temp_folder(std::string_view prefix) {
    constexpr std::string_view k_characters = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::mt19937 generator(seed());
    std::uniform_int_distribution<std::size_t> pick(0, k_characters.size() - 1);
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name(prefix);
        name += '-';
        for (int i = 0; i < 6; ++i) name += k_characters[pick(generator)];
        const auto folder = base / name;
        std::error_code ec;
        if (std::filesystem::create_directory(folder, ec)) {
            std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::replace, ec);
            if (ec)
                throw std::runtime_error("cannot make a temporary folder private: " + ec.message());
            return folder;
        }
        if (ec)
            throw std::runtime_error("cannot make a temporary folder: " + ec.message());
    }
    throw std::runtime_error("no free name for a temporary folder");
}

}  // namespace brenwick::test
