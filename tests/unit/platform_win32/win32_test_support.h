// Helpers for the tests of the Windows backends: a variable of the process's
// environment set for one test, a fresh folder with a Korean name, the
// test program's own folder and the records of the stand-in programs.
#pragma once

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "platform/known_folders.h"
#include "platform/scheme_registration.h"
#include "platform/win32/wide_text.h"

namespace brenwick::test {

// The value of `name` in the process's environment, which GetTempPathW and
// the children the platform layer starts read (the C runtime's copy is not
// touched); nullopt when unset.
inline std::optional<std::wstring> process_variable(const wchar_t* name) {
    const DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0)
        return std::nullopt;
    std::wstring value(size, L'\0');
    value.resize(::GetEnvironmentVariableW(name, value.data(), size));
    return value;
}

// Sets a variable of the process's environment for the life of the object.
class scoped_variable {
public:
    scoped_variable(const wchar_t* name, const std::optional<std::wstring>& value)
        : m_name(name), m_old(process_variable(name)) {
        set(value);
    }
    scoped_variable(const scoped_variable&) = delete;
    scoped_variable& operator=(const scoped_variable&) = delete;
    ~scoped_variable() { set(m_old); }

private:
    void set(const std::optional<std::wstring>& value) const {
        ::SetEnvironmentVariableW(m_name.c_str(), value ? value->c_str() : nullptr);
    }

    std::wstring m_name;
    std::optional<std::wstring> m_old;
};

// A new folder under the temporary folder whose name holds Korean text and
// a space; removed with everything in it at the end.
class fresh_folder {
public:
    fresh_folder() {
        std::random_device random;
        m_path = platform::temp_folder() /
                 (L"브렌윅 시험 " + std::to_wstring(random()) + std::to_wstring(random()));
        std::filesystem::create_directories(m_path);
    }
    fresh_folder(const fresh_folder&) = delete;
    fresh_folder& operator=(const fresh_folder&) = delete;
    ~fresh_folder() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// The folder of the running test program.
inline std::filesystem::path own_folder() {
    return std::filesystem::path(platform::wide_from_utf8(*platform::current_program_path()))
        .parent_path();
}

// The stand-in programs (the recording stand-in as powershell.exe and
// explorer.exe), copied into a folder beside the test program at build
// time. Not the test program's own folder: that one is searched first.
inline std::filesystem::path stand_in_folder() {
    return own_folder() / L"stand_ins";
}

// The JSON lines the stand-ins appended to `log`.
inline std::vector<nlohmann::json> read_records(const std::filesystem::path& log) {
    std::vector<nlohmann::json> records;
    std::ifstream in(log, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty())
            records.push_back(nlohmann::json::parse(line));
    }
    return records;
}

}  // namespace brenwick::test
