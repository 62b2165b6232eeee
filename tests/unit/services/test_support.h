// A temporary world for the services tests: the temporary folder (TMPDIR,
// TMP on Windows) in a fresh folder, the recording stand-ins first on PATH
// and a file they record their starts in.
//
// On Windows the host searches its own folder, then PowerShell's folder in
// the system folder, the system folder and the Windows folder, and PATH
// last; Windows (and Wine) has a powershell.exe and an explorer.exe there,
// so the two stand-ins are copied beside the test program at build time:
// the host's own folder is searched first. A missing PowerShell or file
// manager is therefore a POSIX case only (SKIP_WHERE_WINDOWS_HAS_IT).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host/app_state.h"
#include "host/dispatcher.h"
#include "host/services/desktop.h"
#include "host/services/powershell_desktop.h"
#include "host/services/print_commands.h"
#include "platform/process.h"
#include "platform/utf8_path.h"
#include "test_env.h"

// PowerShell and explorer are part of Windows: their system folders always
// have them, ahead of PATH, so "not found" cannot happen there.
#define SKIP_WHERE_WINDOWS_HAS_IT()                                       \
    if (::brenwick::test::on_windows())                                   \
    GTEST_SKIP() << "part of Windows: its system folder always has one, " \
                    "searched before PATH"

namespace brenwick::test {

// The path as UTF-8 text, as the host hands it to the page and the scripts.
inline std::string text_of(const std::filesystem::path& path) {
    return platform::utf8_from_path(path);
}

// The folder of the recording stand-ins, with this platform's separators.
inline std::filesystem::path recorder_folder() {
    return platform::path_from_utf8(BRENWICK_RECORDER_BIN_DIR).make_preferred();
}

class services_fixture : public testing::Test {
protected:
    void SetUp() override {
        m_root = fresh_temp_folder("brenwick-services");
        m_tmp = m_root / "tmp";
        make_temp_folder(m_tmp);
        m_env_tmp.emplace(temp_folder_variable(), text_of(m_tmp));
        // On POSIX the temporary folder is TMPDIR only while it is private;
        // the machine's runtime folder must not be taken instead.
        m_env_runtime.emplace("XDG_RUNTIME_DIR", std::nullopt);
        std::string path = text_of(recorder_folder());
        if (const std::string system = system_program_path(); !system.empty()) {
            path += path_list_separator() + system;
        }
        m_env_path.emplace("PATH", path);
        m_env_log.emplace("BRENWICK_RECORDER_LOG", text_of(m_root / "record.jsonl"));
        for (const char* name : {"BRENWICK_RECORDER_STDOUT", "BRENWICK_RECORDER_WAIT_FOR",
                                 "BRENWICK_RECORDER_NOISE"}) {
            set_env(name, std::nullopt);
        }
    }

    void TearDown() override {
        m_env_runtime.reset();
        m_env_log.reset();
        m_env_path.reset();
        m_env_tmp.reset();
        // A stand-in started detached may still be recording; try again
        // until its last write has landed.
        std::error_code ec;
        for (int i = 0; i < 50 && std::filesystem::exists(m_root); ++i) {
            std::filesystem::remove_all(m_root, ec);
            if (std::filesystem::exists(m_root)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
    }

    // Leaves only folders without the stand-ins on PATH. (On Windows the
    // stand-ins beside the test program are still found.)
    void hide_programs() {
        m_env_path.emplace("PATH", text_of(m_root / "nonexistent-brenwick-folder"));
    }

    // A folder usable as the temporary folder: on POSIX it must be private
    // to the user (mode 0700), or the platform layer passes it over.
    static void make_temp_folder(const std::filesystem::path& folder) {
        std::filesystem::create_directories(folder);
        if (!on_windows()) {
            std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::replace);
        }
    }

    // Points the temporary folder at `folder`, made as above, for the life
    // of the result.
    [[nodiscard]] scoped_env temp_folder_at(const std::filesystem::path& folder) const {
        make_temp_folder(folder);
        return scoped_env(temp_folder_variable(), text_of(folder));
    }

    // Every start recorded so far, in order.
    std::vector<nlohmann::json> records() const {
        std::vector<nlohmann::json> out;
        std::ifstream in(m_root / "record.jsonl", std::ios::binary);
        for (std::string line; std::getline(in, line);) {
            out.push_back(nlohmann::json::parse(line));
        }
        return out;
    }

    // Waits (bounded) until `count` starts were recorded; detached starts
    // record a moment after the command has returned.
    std::vector<nlohmann::json> wait_for_records(std::size_t count) const {
        for (int i = 0; i < 500 && records().size() < count; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return records();
    }

    std::filesystem::path m_root;
    std::filesystem::path m_tmp;
    std::optional<scoped_env> m_env_tmp;
    std::optional<scoped_env> m_env_runtime;
    std::optional<scoped_env> m_env_path;
    std::optional<scoped_env> m_env_log;
    // Each test's own: its print batch starts empty.
    app_state m_state;
    // The commands run on the Windows means here, against the stand-ins,
    // on every platform.
    shell::desktop_operations& m_scripts = services::powershell_desktop();
};

// Checks one recorded start: the stand-in that ran, the arguments it got
// and, on Windows, the very command line it received, which must be the
// one platform::windows_command_line builds for the bare program name.
inline void expect_started(const nlohmann::json& record, std::string_view program,
                           const std::vector<std::string>& arguments) {
    EXPECT_EQ(record.value("program", ""), program);
    EXPECT_EQ(record["args"], nlohmann::json(arguments));
    if (!on_windows()) {
        return;
    }
    const auto line = platform::windows_command_line(program, arguments);
    ASSERT_TRUE(line.has_value());
    ASSERT_TRUE(record.contains("command_line")) << record.dump();
    EXPECT_EQ(record["command_line"], *line);
}

// Sends one request through the dispatcher and waits for its answer.
inline std::optional<bridge::result> call(dispatcher& d, const std::string& name,
                                          nlohmann::json args, const std::string& window = "main") {
    auto promise = std::make_shared<std::promise<bridge::result>>();
    auto answer = promise->get_future();
    bridge::command_request request{name, std::move(args), window, [promise](bridge::result r) {
                                        promise->set_value(std::move(r));
                                    }};
    if (!d.handle(std::move(request))) {
        return std::nullopt;
    }
    return answer.get();
}

}  // namespace brenwick::test
