// The whole update on Windows (under Wine): the check and the download
// through WinHTTP from the HTTPS fixture (tools/https_fixture, trusted
// through the user's Root store), the minisign check, and the installer
// started through ShellExecuteW. The installer is the recording stand-in
// program, so the test reads the command line the started installer really
// received. The fixture signs files with its own minisign keys on request.
// Skipped without the fixture (see winhttp_client_test.cpp).
#include <gtest/gtest.h>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/utf8_path.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_handles.h"
#include "updater/facility.h"
#include "updater/http_client.h"

namespace brenwick::updater {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

std::string environment(const wchar_t* name) {
    return platform::utf8_from_wide(
        platform::wide_text_from_call([name](wchar_t* buffer, DWORD size) {
            return ::GetEnvironmentVariableW(name, buffer, size);
        }));
}

std::string read_all(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class windows_update : public ::testing::Test {
protected:
    void SetUp() override {
        m_base = environment(L"BRENWICK_HTTPS_FIXTURE_URL");
        const std::string ca = environment(L"BRENWICK_HTTPS_FIXTURE_CA");
        if (m_base.empty() || ca.empty())
            GTEST_SKIP() << "no HTTPS fixture (BRENWICK_HTTPS_FIXTURE_URL, _CA)";
        m_files = platform::path_from_utf8(ca).parent_path() / "files";
        // Each test its own files: ctest may run the cases side by side
        // against the one fixture.
        m_stem = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        m_record = m_files / (m_stem + "-started.jsonl");
        std::error_code ec;
        fs::remove(m_record, ec);
        ::SetEnvironmentVariableW(L"BRENWICK_RECORDER_LOG", m_record.wstring().c_str());
        // The stand-in as the release's installer: an executable, so an
        // NSIS-kind installer by its first bytes.
        fs::remove(m_files / (m_stem + "-setup.exe"), ec);
        fs::copy_file(platform::path_from_utf8(BRENWICK_RECORDER_BIN_DIR) / "powershell.exe",
                      m_files / (m_stem + "-setup.exe"));
        m_temp =
            fs::temp_directory_path() / (L"브렌윅 업데이트 시험 " + fs::path(m_stem).wstring());
        fs::create_directories(m_temp);
    }

    void TearDown() override {
        ::SetEnvironmentVariableW(L"BRENWICK_RECORDER_LOG", nullptr);
        std::error_code ec;
        fs::remove_all(m_temp, ec);
    }

    // One GET to the fixture; the body as text.
    std::string fetch(const std::string& path) {
        std::string body;
        const auto head = http_get(
            m_base + path, {}, [](const http_head&) { return true; },
            [&](std::span<const std::uint8_t> piece) {
                body.append(piece.begin(), piece.end());
                return true;
            });
        EXPECT_TRUE(head && head->status == 200) << path;
        return body;
    }

    // Publishes the manifest of version 1.0.2 with setup.exe signed by `key`,
    // downloaded from `route` ("/files/", or "/drip-once/", which drips it
    // the first time).
    void publish(const std::string& key, const std::string& route = "/files/") {
        const std::string installer = m_stem + "-setup.exe";
        const json manifest = {{"version", "1.0.2"},
                               {"url", m_base + route + installer},
                               {"signature", fetch("/sign?name=" + installer + "&key=" + key +
                                                   "&comment=brenwick%201.0.2%20" + installer)}};
        std::ofstream(m_files / (m_stem + "-update.json"), std::ios::binary) << manifest.dump();
    }

    bridge::updater_hooks hooks() {
        updater_config config;
        config.product_name = "브렌윅";
        config.current_version = "1.0.1";
        config.endpoints = {m_base + "/file?name=" + m_stem + "-update.json"};
        config.pubkey = fetch("/pubkey?key=release");
        config.installer_kind = "nsis";
        config.program_args = {"quillo://login?memNo=7&memName=김"};
        config.temp_root = m_temp;
        config.pace = m_pace;
        // The real start (ShellExecuteW); only the end of the process is held.
        config.hooks.exit = [this](int status) { m_exit_status.set_value(status); };
        return make_updater_hooks(std::move(config));
    }

    static bridge::result check(const bridge::updater_hooks& h) {
        std::promise<bridge::result> answer;
        h.check(nullptr, [&](bridge::result r) { answer.set_value(std::move(r)); });
        return answer.get_future().get();
    }

    static bridge::result install(const bridge::updater_hooks& h, const bridge::result& checked) {
        std::promise<bridge::result> answer;
        h.download_and_install((*checked)["rid"].get<std::uint64_t>(), [](json) {},
                               [&](bridge::result r) { answer.set_value(std::move(r)); });
        return answer.get_future().get();
    }

    // The stand-in's record of its start, once it has written it.
    json started() {
        for (int i = 0; i < 300; ++i) {
            const std::string text = read_all(m_record);
            if (!text.empty())
                return json::parse(text.substr(0, text.find('\n')));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return nullptr;
    }

    // Starts the installer's stand-in with the one argument "marker" and
    // waits for it to end, its record written.
    bool run_marker_start() {
        const fs::path program = m_files / (m_stem + "-setup.exe");
        std::wstring command_line = L"\"" + program.wstring() + L"\" marker";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        if (!::CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0,
                              nullptr, nullptr, &startup, &process))
            return false;
        const platform::unique_handle thread(process.hThread);
        const platform::unique_handle owned(process.hProcess);
        return ::WaitForSingleObject(owned.get(), INFINITE) == WAIT_OBJECT_0;
    }

    std::string m_base, m_stem;
    fs::path m_files, m_record, m_temp;
    std::promise<int> m_exit_status;
    download_pace m_pace;
};

TEST_F(windows_update,
       a_signed_installer_is_started_with_the_installer_switches_and_the_program_ends) {
    publish("release");
    const auto h = hooks();
    const auto checked = check(h);
    ASSERT_TRUE(checked) << checked.error();
    ASSERT_EQ((*checked)["version"], "1.0.2");
    const auto installed = install(h, checked);
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_EQ(m_exit_status.get_future().get(), 0);

    const json record = started();
    ASSERT_TRUE(record.is_object()) << "the installer did not start";
    // ShellExecuteW hands the installer the switches as one parameter text;
    // the program's own arguments follow "/ARGS", each quoted for NSIS.
    const std::string line = record["command_line"];
    EXPECT_TRUE(line.ends_with(" /P /R /UPDATE /ARGS \"quillo://login?memNo=7&memName=김\""))
        << line;
    EXPECT_EQ(record["args"],
              json({"/P", "/R", "/UPDATE", "/ARGS", "quillo://login?memNo=7&memName=김"}));
    // The installer was written under the Korean temporary folder by its
    // product name, and started from there.
    EXPECT_NE(line.find("브렌윅 업데이트 시험"), std::string::npos) << line;
    EXPECT_NE(line.find("브렌윅-1.0.2-installer.exe"), std::string::npos) << line;
}

// Through WinHTTP too, a download that drips a few bytes at a time fails
// on its pace, and the next attempt downloads and starts the installer.
TEST_F(windows_update, a_dripping_download_fails_on_its_pace_and_the_next_attempt_installs) {
    m_pace = {1024, std::chrono::milliseconds(1000), std::chrono::hours(1), 0};
    publish("release", "/drip-once/");
    auto exited = m_exit_status.get_future();
    const auto h = hooks();
    const auto checked = check(h);
    ASSERT_TRUE(checked) << checked.error();
    const auto dripping = install(h, checked);
    ASSERT_FALSE(dripping);
    EXPECT_TRUE(dripping.error().starts_with("the update download is too slow: "))
        << dripping.error();
    EXPECT_NE(exited.wait_for(std::chrono::seconds(0)), std::future_status::ready);

    const auto installed = install(h, checked);
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_EQ(exited.get(), 0);
    EXPECT_TRUE(started().is_object()) << "the installer did not start";
}

TEST_F(windows_update, an_installer_signed_by_another_key_is_refused_and_not_started) {
    publish("foreign");
    const auto h = hooks();
    const auto checked = check(h);
    ASSERT_TRUE(checked) << checked.error();
    const auto installed = install(h, checked);
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error(),
              "The signature was created with a different key than the one provided");
    // A start ends the program at once, before the answer: no end asked for.
    EXPECT_NE(m_exit_status.get_future().wait_for(std::chrono::seconds(0)),
              std::future_status::ready);
    // The stand-in started here, after the refusal, is the marker: once its
    // record is written, one an earlier start wrote would be there too, and
    // the record holds ours alone.
    ASSERT_TRUE(run_marker_start());
    const std::string record = read_all(m_record);
    ASSERT_EQ(std::count(record.begin(), record.end(), '\n'), 1) << record;
    EXPECT_EQ(json::parse(record.substr(0, record.find('\n')))["args"], json({"marker"})) << record;
}

}  // namespace
}  // namespace brenwick::updater
