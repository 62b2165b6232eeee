// The start-up cleanup on any platform: what it removes, what it leaves,
// and its log lines, with each path quoted as the log writes it. Where the
// targets lie on each platform: startup_cleanup_{posix,win32}_test.cpp.
#include "host/startup_cleanup.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "file_pin.h"
#include "platform/utf8_path.h"
#include "test_env.h"

namespace brenwick {
namespace {

namespace fs = std::filesystem;

// A path as a log line shows it: UTF-8, quoted, each backslash doubled (for
// paths without quotes or control characters). On Windows every separator
// is a backslash, so the line holds "C:\\Users\\...".
std::string logged(const fs::path& path) {
    std::string out = "\"";
    for (const char c : platform::utf8_from_path(path)) {
        out += c == '\\' ? std::string("\\\\") : std::string(1, c);
    }
    return out + "\"";
}

// Captures what the cleanup writes to standard output.
class cleanup_fixture : public ::testing::Test {
protected:
    void SetUp() override {
        m_root = test::fresh_temp_folder("brenwick-cleanup");
        m_targets = {m_root / "cache" / "WebKitCache", m_root / "tmp" / "brenwick_print_images"};
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(m_root, fs::perms::owner_all, ec);
        fs::remove_all(m_root, ec);
    }
    std::string run() {
        ::testing::internal::CaptureStdout();
        run_startup_cleanup(m_targets);
        return ::testing::internal::GetCapturedStdout();
    }
    static void touch(const fs::path& file) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "x";
    }

    fs::path m_root;
    cleanup_targets m_targets;
};

TEST_F(cleanup_fixture, logs_only_start_and_end_when_nothing_exists) {
    EXPECT_EQ(run(), "🧹 캐시 정리 시작...\n🧹 캐시 정리 완료\n");
}

TEST_F(cleanup_fixture, removes_both_targets_webview_first_and_leaves_the_clipboard_file) {
    touch(m_targets.webview_cache / "Version 17" / "entry");
    touch(m_targets.print_folder / "print_001.png");
    touch(m_root / "tmp" / "brenwick_clipboard_temp.png");
    EXPECT_EQ(run(), "🧹 캐시 정리 시작...\n🧹 WebView 캐시 삭제: " +
                         logged(m_targets.webview_cache) + "\n🧹 인쇄 임시 폴더 삭제: " +
                         logged(m_targets.print_folder) + "\n🧹 캐시 정리 완료\n");
    EXPECT_FALSE(fs::exists(m_targets.webview_cache));
    EXPECT_FALSE(fs::exists(m_targets.print_folder));
    EXPECT_TRUE(fs::exists(m_root / "tmp" / "brenwick_clipboard_temp.png"));
}

TEST_F(cleanup_fixture, korean_folder_names_reach_the_log_as_utf8) {
    m_targets.print_folder =
        m_root / platform::path_from_utf8("선생님 임시") / "brenwick_print_images";
    touch(m_targets.print_folder / "print_001.png");
    EXPECT_EQ(run(), "🧹 캐시 정리 시작...\n🧹 인쇄 임시 폴더 삭제: " +
                         logged(m_targets.print_folder) + "\n🧹 캐시 정리 완료\n");
    EXPECT_NE(logged(m_targets.print_folder).find("선생님 임시"), std::string::npos);
    EXPECT_FALSE(fs::exists(m_targets.print_folder));
}

TEST_F(cleanup_fixture, a_removal_that_fails_part_way_is_still_logged_and_start_up_goes_on) {
    const fs::path stuck = m_targets.print_folder / "locked" / "print_001.png";
    touch(stuck);
    touch(m_targets.print_folder / "print_002.png");
    std::string out;
    {
        const auto pin = test::pin_file(stuck);
        if (!pin)
            GTEST_SKIP() << "this file system cannot pin a file";
        out = run();
    }
    EXPECT_NE(out.find("🧹 인쇄 임시 폴더 삭제: "), std::string::npos);
    EXPECT_TRUE(out.ends_with("🧹 캐시 정리 완료\n"));
    EXPECT_TRUE(fs::exists(stuck)) << "what could not be removed stays";
}

// The program sets the earlier runs' cache aside before its webview starts,
// and the webview may make its new cache before the cleanup runs: the
// cleanup removes the earlier one, names the cache folder, and leaves the
// new one alone.
TEST_F(cleanup_fixture, removes_the_cache_set_aside_and_leaves_the_one_the_webview_made_since) {
    struct case_ {
        const char* what;
        bool earlier_cache;
    };
    for (const auto& c : {case_{"an earlier cache", true}, case_{"no earlier cache", false}}) {
        SCOPED_TRACE(c.what);
        if (c.earlier_cache)
            touch(m_targets.webview_cache / "Version 17" / "old-entry");
        m_targets = set_webview_cache_aside(m_targets);
        EXPECT_FALSE(fs::exists(m_targets.webview_cache / "Version 17" / "old-entry"));
        touch(m_targets.webview_cache / "Version 17" / "new-entry");

        const std::string removed =
            c.earlier_cache
                ? "🧹 WebView 캐시 삭제: " + logged(m_targets.webview_cache) + "\n"
                : std::string();
        EXPECT_EQ(run(),
                  "🧹 캐시 정리 시작...\n" + removed + "🧹 캐시 정리 완료\n");
        EXPECT_TRUE(fs::exists(m_targets.webview_cache / "Version 17" / "new-entry"));
        EXPECT_FALSE(fs::exists(webview_cache_aside(m_targets.webview_cache)));

        fs::remove_all(m_targets.webview_cache);
        m_targets.earlier_webview_cache.reset();
    }
}

// A run that ended between setting the cache aside and its cleanup leaves
// that folder behind. The next run removes it and then sets its own cache
// aside, so the cleanup never removes the cache folder in place, where the
// webview may be writing by then.
TEST_F(cleanup_fixture, a_folder_set_aside_by_an_interrupted_run_goes_before_the_cache_moves) {
    const fs::path left = webview_cache_aside(m_targets.webview_cache);
    touch(left / "Version 17" / "older-entry");
    touch(m_targets.webview_cache / "Version 17" / "old-entry");
    m_targets = set_webview_cache_aside(m_targets);
    EXPECT_EQ(m_targets.earlier_webview_cache, left);
    EXPECT_FALSE(fs::exists(left / "Version 17" / "older-entry"));
    EXPECT_TRUE(fs::exists(left / "Version 17" / "old-entry"));
    touch(m_targets.webview_cache / "Version 17" / "new-entry");

    EXPECT_EQ(run(), "🧹 캐시 정리 시작...\n🧹 WebView 캐시 삭제: " +
                         logged(m_targets.webview_cache) + "\n🧹 캐시 정리 완료\n");
    EXPECT_TRUE(fs::exists(m_targets.webview_cache / "Version 17" / "new-entry"));
    EXPECT_FALSE(fs::exists(left));
}

// A cache that cannot be set aside (the folder an earlier run set aside
// could not go) is one the cleanup does not touch: the webview may be
// using it by then.
TEST_F(cleanup_fixture, a_cache_that_cannot_be_set_aside_is_left_alone) {
    const fs::path stuck = webview_cache_aside(m_targets.webview_cache) / "Version 17" / "held";
    touch(stuck);
    touch(m_targets.webview_cache / "Version 17" / "entry");
    std::string out;
    {
        const auto pin = test::pin_file(stuck);
        if (!pin)
            GTEST_SKIP() << "this file system cannot pin a file";
        m_targets = set_webview_cache_aside(m_targets);
        EXPECT_EQ(m_targets.earlier_webview_cache, fs::path());
        out = run();
    }
    EXPECT_EQ(out, "🧹 캐시 정리 시작...\n🧹 캐시 정리 완료\n");
    EXPECT_TRUE(fs::exists(m_targets.webview_cache / "Version 17" / "entry"));
}

}  // namespace
}  // namespace brenwick
