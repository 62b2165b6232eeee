// Where the cleanup targets lie on Windows: the HTTP cache of the WebView2
// runtime's default profile in the shell's user-data folder,
// LOCALAPPDATA\net.velmora.brenwick\EBWebView\Default\Cache, and the print
// folder in the temporary folder Windows reports (GetTempPath2W or
// GetTempPathW, which read TMP first). The log line shows each path with its
// backslashes doubled.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <optional>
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
    // The runtime's lock file and the marker of a clean exit are the user
    // data folder's, beside the cache.
    EXPECT_EQ(utf8_from_path(targets.browser_lock),
              utf8_from_path(m_local) + R"(\net.velmora.brenwick\EBWebView\lockfile)");
    EXPECT_EQ(utf8_from_path(targets.browser_exit_marker),
              utf8_from_path(m_local) + R"(\net.velmora.brenwick\browser-process-exited)");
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

// The runtime's lock file as an earlier run's browser process leaves it.
enum class lock_state {
    held_sharing_reads,    // open as the runtime holds it while it runs
    held_sharing_nothing,  // open with no sharing at all
    left_free,             // left behind by a process that has ended
    absent,                // gone with the process (or never made)
};

// Holds `file` open for writing with `share` as the browser process does.
class lock_holder final {
public:
    lock_holder(const fs::path& file, DWORD share)
        : m_handle(::CreateFileW(file.c_str(), GENERIC_WRITE, share, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~lock_holder() {
        if (m_handle != INVALID_HANDLE_VALUE)
            ::CloseHandle(m_handle);
    }
    lock_holder(const lock_holder&) = delete;
    lock_holder& operator=(const lock_holder&) = delete;
    bool holds() const { return m_handle != INVALID_HANDLE_VALUE; }

private:
    HANDLE m_handle;
};

TEST_F(windows_cleanup, the_cache_is_left_while_an_earlier_runs_browser_process_may_hold_it) {
    struct hold_case {
        const char* name;
        lock_state lock;
        bool marker;  // the last run recorded that its browser process ended
        bool left;    // the cache stays for a later start
    };
    const hold_case cases[] = {
        {"held, exit recorded", lock_state::held_sharing_reads, true, true},
        {"held, no exit recorded", lock_state::held_sharing_reads, false, true},
        {"held with no sharing, exit recorded", lock_state::held_sharing_nothing, true, true},
        {"held with no sharing, no exit recorded", lock_state::held_sharing_nothing, false, true},
        {"left free, exit recorded", lock_state::left_free, true, false},
        {"left free, no exit recorded", lock_state::left_free, false, false},
        {"gone, exit recorded", lock_state::absent, true, false},
        {"gone, no exit recorded (a crash)", lock_state::absent, false, true},
    };
    const fs::path profile = m_local / "net.velmora.brenwick";
    for (const hold_case& test : cases) {
        SCOPED_TRACE(test.name);
        std::error_code ec;
        fs::remove_all(profile, ec);
        cleanup_targets targets{
            profile / "EBWebView" / "Default" / "Cache", m_temp / "brenwick_print_images",
            profile / "EBWebView" / "lockfile", profile / "browser-process-exited"};
        fs::create_directories(targets.webview_cache);
        std::ofstream(targets.webview_cache / "data_0") << "cached";
        if (test.marker)
            std::ofstream(targets.browser_exit_marker) << "";
        if (test.lock == lock_state::left_free)
            std::ofstream(targets.browser_lock) << "";
        std::optional<lock_holder> holder;
        if (test.lock == lock_state::held_sharing_reads)
            holder.emplace(targets.browser_lock, FILE_SHARE_READ);
        if (test.lock == lock_state::held_sharing_nothing)
            holder.emplace(targets.browser_lock, 0);
        ASSERT_TRUE(!holder || holder->holds());

        EXPECT_EQ(earlier_browser_may_hold_profile(targets), test.left);
        const auto aside = set_webview_cache_aside(targets);
        EXPECT_EQ(aside.webview_cache_in_use, test.left);
        EXPECT_FALSE(fs::exists(targets.browser_exit_marker)) << "each run leaves its own";
        ::testing::internal::CaptureStdout();
        run_startup_cleanup(aside);
        const std::string out = ::testing::internal::GetCapturedStdout();
        holder.reset();
        if (test.left) {
            EXPECT_TRUE(fs::exists(targets.webview_cache / "data_0")) << "never removed in use";
            EXPECT_NE(
                out.find(
                    "🧹 WebView 캐시는 이전 실행의 브라우저 프로세스가 아직 "
                    "쓰고 "
                    "있을 수 있어 다음 시작 때 정리합니다: "),
                std::string::npos)
                << out;
        } else {
            EXPECT_FALSE(fs::exists(targets.webview_cache));
            EXPECT_NE(out.find("🧹 WebView 캐시 삭제: "), std::string::npos) << out;
        }
        // A lock file left free is the runtime's to reuse: the probe keeps it.
        if (test.lock == lock_state::left_free) {
            EXPECT_TRUE(fs::exists(targets.browser_lock));
        }
    }
}

}  // namespace
}  // namespace brenwick
