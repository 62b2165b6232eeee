// Where the cleanup targets lie on POSIX: the webview's HTTP cache in the
// profile's cache folder, the print folder in TMPDIR; no browser process
// outlives the program.
#include <gtest/gtest.h>

#include <filesystem>

#include "host/startup_cleanup.h"
#include "test_env.h"

namespace brenwick {
namespace {

namespace fs = std::filesystem;

TEST(cleanup_targets, follow_the_profile_and_temporary_folders) {
    const fs::path temp = test::fresh_temp_folder("brenwick-tmpdir");
    cleanup_targets targets;
    {
        test::scoped_env tmpdir("TMPDIR", temp.string());
        targets = default_cleanup_targets("net.velmora.brenwick");
    }
    fs::remove(temp);
    EXPECT_EQ(targets.print_folder, temp / "brenwick_print_images");
    // GLib reads XDG_CACHE_HOME once per process; only the tail is certain here.
    EXPECT_TRUE(targets.webview_cache.string().ends_with("/net.velmora.brenwick/WebKitCache"));
    // WebKitGTK's processes end with the program: no lock file, and the
    // cache of an earlier run is never taken as in use.
    EXPECT_TRUE(targets.browser_lock.empty());
    EXPECT_FALSE(earlier_browser_may_hold_profile(targets));
}

}  // namespace
}  // namespace brenwick
