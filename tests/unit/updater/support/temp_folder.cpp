/*
 * Gives each test a folder of its own for files, with helpers to write and read them byte for
 * byte: both directions use binary mode, so line endings stay as given.
 */
#include "tests/unit/updater/support/temp_folder.h"

#include <fstream>
#include <sstream>

#include "platform/utf8_path.h"
#include "tests/unit/support/fresh_folder.h"

namespace brenwick::test {

temp_folder::temp_folder() : m_path(fresh_temp_folder("brenwick-test")) {}

temp_folder::~temp_folder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

std::filesystem::path temp_folder::write(const std::string& name,
                                         const std::string& content) const {
    // The name is UTF-8; on Windows path(std::string) would read it in the
    // ANSI code page.
    const auto file = m_path / platform::path_from_utf8(name);
    // The name may hold subfolders: "a/b.txt" first creates "a".
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
    return file;
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace brenwick::test
