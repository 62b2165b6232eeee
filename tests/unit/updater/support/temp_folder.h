// A temporary folder removed with its contents when the object goes.
#pragma once

#include <filesystem>
#include <string>

namespace brenwick::test {

class temp_folder {
public:
    temp_folder();
    ~temp_folder();
    temp_folder(const temp_folder&) = delete;
    temp_folder& operator=(const temp_folder&) = delete;

    const std::filesystem::path& path() const { return m_path; }

    // Writes `content` into the file `name` below the folder; returns its path.
    std::filesystem::path write(const std::string& name, const std::string& content) const;

private:
    std::filesystem::path m_path;
};

// The whole content of a file.
std::string read_file(const std::filesystem::path& path);

}  // namespace brenwick::test
