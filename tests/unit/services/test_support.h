// A temporary world for the services tests: TMPDIR in a fresh folder, the
// recording stand-ins first on PATH and a file they record their starts in.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/dispatcher.h"
#include "host/services/print_commands.h"

namespace brenwick::test {

// Sets an environment variable for the life of the object.
class scoped_env {
public:
    scoped_env(const char* name, const std::string& value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        ::setenv(name, value.c_str(), 1);
    }
    scoped_env(const scoped_env&) = delete;
    scoped_env& operator=(const scoped_env&) = delete;
    ~scoped_env() {
        if (m_old) {
            ::setenv(m_name.c_str(), m_old->c_str(), 1);
        } else {
            ::unsetenv(m_name.c_str());
        }
    }

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

class services_fixture : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "brenwick-services-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        m_tmp = m_root / "tmp";
        std::filesystem::create_directories(m_tmp);
        m_env_tmpdir.emplace("TMPDIR", m_tmp.string());
        m_env_path.emplace("PATH", std::string(BRENWICK_RECORDER_BIN_DIR) + ":/usr/bin:/bin");
        m_env_log.emplace("BRENWICK_RECORDER_LOG", (m_root / "record.jsonl").string());
        ::unsetenv("BRENWICK_RECORDER_STDOUT");
        ::unsetenv("BRENWICK_RECORDER_WAIT_FOR");
        ::unsetenv("BRENWICK_RECORDER_NOISE");
    }

    void TearDown() override {
        m_env_log.reset();
        m_env_path.reset();
        m_env_tmpdir.reset();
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

    // Leaves only folders without the stand-ins on PATH.
    void hide_programs() { m_env_path.emplace("PATH", "/nonexistent-brenwick-folder"); }

    // Every start recorded so far, in order.
    std::vector<nlohmann::json> records() const {
        std::vector<nlohmann::json> out;
        std::ifstream in(m_root / "record.jsonl");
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

    // Ends any batch left by an earlier test in this process.
    void reset_batch() {
        ASSERT_TRUE(services::open_print_folder().has_value());
        wait_for_records(records().size() + 1);
        std::filesystem::remove(m_root / "record.jsonl");
    }

    std::filesystem::path m_root;
    std::filesystem::path m_tmp;
    std::optional<scoped_env> m_env_tmpdir;
    std::optional<scoped_env> m_env_path;
    std::optional<scoped_env> m_env_log;
};

// Sends one request through the dispatcher and waits for its answer.
inline std::optional<bridge::result> call(dispatcher& d, const std::string& name,
                                          nlohmann::json args, const std::string& window = "main") {
    auto promise = std::make_shared<std::promise<bridge::result>>();
    auto answer = promise->get_future();
    bridge::command_request request{name, std::move(args), window, [promise](bridge::result r) {
                                        promise->set_value(std::move(r));
                                    }};
    if (!d.handle(request)) {
        return std::nullopt;
    }
    return answer.get();
}

}  // namespace brenwick::test
