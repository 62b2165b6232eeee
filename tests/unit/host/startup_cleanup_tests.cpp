/*
 * Runs the start-up cleanup against a throwaway folder under /tmp and checks both what it prints
 * and what it leaves on disk. The fixture points the two targets into that folder, tests fill them
 * through touch, and run hands back the captured output. One case pins a file so that a removal
 * fails part way; the last test leaves the fixture aside and checks where the default targets lie.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "host/startup_cleanup.h"

namespace brenwick {
namespace {

namespace fs = std::filesystem;

// Captures what the cleanup writes to standard output.
class cleanup_fixture : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so the pattern must be a writable array.
        char pattern[] = "/tmp/brenwick-cleanup-XXXXXX";
        m_root = ::mkdtemp(pattern);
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
    // Lies beside the print folder in the same parent, so clearing the parent instead of the
    // target would show.
    touch(m_root / "tmp" / "brenwick_clipboard_temp.png");
    // Comparing the whole output also fixes the order of the two removals.
    EXPECT_EQ(run(), "🧹 캐시 정리 시작...\n🧹 WebView 캐시 삭제: \"" +
                         m_targets.webview_cache.string() +
                         "\"\n🧹 인쇄 임시 폴더 삭제: \"" +
                         m_targets.print_folder.string() + "\"\n🧹 캐시 정리 완료\n");
    EXPECT_FALSE(fs::exists(m_targets.webview_cache));
    EXPECT_FALSE(fs::exists(m_targets.print_folder));
    EXPECT_TRUE(fs::exists(m_root / "tmp" / "brenwick_clipboard_temp.png"));
}

// Makes `file` impossible to remove: an immutable file for root (whom
// permissions don't stop), a read-only parent folder for anyone else.
bool pin(const fs::path& file, bool on) {
    if (::geteuid() == 0) {
        const std::string command =
            std::string("chattr ") + (on ? "+i" : "-i") + " '" + file.string() + "' 2>/dev/null";
        // A non-zero exit of chattr comes back as false, which makes the caller skip.
        return std::system(command.c_str()) == 0;
    }
    // Deleting an entry needs the write right on its folder, not on the file.
    fs::permissions(file.parent_path(),
                    on ? fs::perms::owner_read | fs::perms::owner_exec : fs::perms::owner_all);
    return true;
}

TEST_F(cleanup_fixture, a_removal_that_fails_part_way_is_still_logged_and_start_up_goes_on) {
    const fs::path stuck = m_targets.print_folder / "locked" / "print_001.png";
    touch(stuck);
    touch(m_targets.print_folder / "print_002.png");
    if (!pin(stuck, true))
        GTEST_SKIP() << "this file system cannot pin a file";
    const std::string out = run();
    // Undone before the checks, since TearDown gives rights back to the root only and could not
    // empty the locked folder.
    pin(stuck, false);
    EXPECT_NE(out.find("🧹 인쇄 임시 폴더 삭제: "), std::string::npos);
    EXPECT_TRUE(out.ends_with("🧹 캐시 정리 완료\n"));
    EXPECT_TRUE(fs::exists(stuck)) << "what could not be removed stays";
}

TEST(cleanup_targets, follow_the_profile_and_temporary_folders) {
    char pattern[] = "/tmp/brenwick-tmpdir-XXXXXX";
    const fs::path temp = ::mkdtemp(pattern);
    ::setenv("TMPDIR", temp.c_str(), 1);
    // The print folder is expected under TMPDIR, so the variable has to be set before this call.
    const auto targets = default_cleanup_targets("net.velmora.brenwick");
    EXPECT_EQ(targets.print_folder, temp / "brenwick_print_images");
    fs::remove(temp);
    // GLib reads XDG_CACHE_HOME once per process; only the tail is certain here.
    EXPECT_TRUE(targets.webview_cache.string().ends_with("/net.velmora.brenwick/WebKitCache"));
}

}  // namespace
}  // namespace brenwick
