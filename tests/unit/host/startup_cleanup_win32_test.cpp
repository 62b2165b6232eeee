// Where the cleanup targets lie on Windows: the HTTP cache of the WebView2
// runtime's default profile in the shell's user-data folder,
// LOCALAPPDATA\net.velmora.brenwick\EBWebView\Default\Cache, and the print
// folder in the temporary folder Windows reports (GetTempPath2W or
// GetTempPathW, which read TMP first). The log line shows each path with its
// backslashes doubled.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host/startup_cleanup.h"
#include "platform/utf8_path.h"
#include "test_env.h"

namespace brenwick {
namespace {

namespace fs = std::filesystem;
using platform::utf8_from_path;

class windows_cleanup : public ::testing::Test {
protected:
    void SetUp() override {
        m_root = test::fresh_temp_folder("brenwick-targets");
        m_local = m_root / platform::path_from_utf8("로컬 데이터");
        m_temp = m_root / "tmp";
        fs::create_directories(m_local);
        fs::create_directories(m_temp);
        m_env_local.emplace("LOCALAPPDATA", utf8_from_path(m_local));
        m_env_tmp.emplace("TMP", utf8_from_path(m_temp));
    }
    void TearDown() override {
        m_env_tmp.reset();
        m_env_local.reset();
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }

    fs::path m_root;
    fs::path m_local;
    fs::path m_temp;
    std::optional<test::scoped_env> m_env_local;
    std::optional<test::scoped_env> m_env_tmp;
};

TEST_F(windows_cleanup,
       targets_are_the_webview2_cache_in_localappdata_and_the_print_folder_in_tmp) {
    const auto targets = default_cleanup_targets("net.velmora.brenwick");
    EXPECT_EQ(utf8_from_path(targets.webview_cache),
              utf8_from_path(m_local) + R"(\net.velmora.brenwick\EBWebView\Default\Cache)");
    EXPECT_EQ(utf8_from_path(targets.print_folder),
              utf8_from_path(m_temp) + R"(\brenwick_print_images)");
}

TEST_F(windows_cleanup, log_line_doubles_every_backslash_of_the_print_folder) {
    const auto targets = default_cleanup_targets("net.velmora.brenwick");
    fs::create_directories(targets.print_folder);
    std::ofstream(targets.print_folder / "print_001.png") << "x";
    ::testing::internal::CaptureStdout();
    run_startup_cleanup(targets);
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string root = utf8_from_path(m_root);
    ASSERT_EQ(root.find('/'), std::string::npos) << root;
    std::string doubled;
    for (const char c : root) doubled += c == '\\' ? std::string(R"(\\)") : std::string(1, c);
    EXPECT_NE(out.find("🧹 인쇄 임시 폴더 삭제: \"" + doubled +
                       R"(\\tmp\\brenwick_print_images")"
                       "\n"),
              std::string::npos)
        << out;
    EXPECT_FALSE(fs::exists(targets.print_folder));
}

}  // namespace
}  // namespace brenwick
