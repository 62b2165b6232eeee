// Pinning a file on POSIX. Root passes every permission check, so for root
// the file itself is made immutable (chattr, where the file system has the
// attribute); anyone else loses the right to change the parent folder.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "file_pin.h"

namespace brenwick::test {
namespace {

bool set_immutable(const std::filesystem::path& file, bool on) {
    const std::string command =
        std::string("chattr ") + (on ? "+i" : "-i") + " '" + file.string() + "' 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

}  // namespace

std::unique_ptr<file_pin> pin_file(const std::filesystem::path& file) {
    namespace fs = std::filesystem;
    if (::geteuid() == 0) {
        if (!set_immutable(file, true))
            return nullptr;
        return std::make_unique<file_pin>([file] { set_immutable(file, false); });
    }
    const fs::path folder = file.parent_path();
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec,
                    fs::perm_options::replace);
    return std::make_unique<file_pin>([folder] {
        std::error_code ec;
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
    });
}

}  // namespace brenwick::test
