// The private temporary folder: which folders pass the check, which of the
// candidates is taken, and that a folder or link that someone else put in
// the shared temporary folder is never used or written through.
#include "platform/private_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/known_folders.h"
#include "test_env.h"

namespace brenwick {
namespace {

namespace fs = std::filesystem;

// Another user's id for the cases that need a folder we do not own; only
// root can give a folder away, so those cases need root.
constexpr uid_t k_other_user = 65534;

bool can_give_away() {
    return ::geteuid() == 0;
}

class private_folder : public testing::Test {
protected:
    // Both variables start out unset, so the folders of the session running the tests cannot
    // decide a result. They sit in optionals so that TearDown can end the overrides itself, in
    // reverse order.
    void SetUp() override {
        m_root = test::fresh_temp_folder("brenwick-private");
        m_tmpdir.emplace("TMPDIR", std::nullopt);
        m_runtime.emplace("XDG_RUNTIME_DIR", std::nullopt);
    }
    void TearDown() override {
        m_runtime.reset();
        m_tmpdir.reset();
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }

public:
    // A new folder under the test's root with exactly `mode`.
    fs::path folder(const std::string& name, mode_t mode) const {
        const auto path = m_root / name;
        EXPECT_EQ(::mkdir(path.c_str(), 0700), 0);
        // mkdir's mode is trimmed by the umask, so chmod sets the exact bits, such as the sticky
        // bit of 01700.
        EXPECT_EQ(::chmod(path.c_str(), mode), 0);
        return path;
    }

    // Public because the row lambdas reach these through a private_folder&, which a derived test
    // class may not do with protected members.
    fs::path m_root;
    std::optional<test::scoped_env> m_tmpdir;
    std::optional<test::scoped_env> m_runtime;
};

TEST_F(private_folder, check_accepts_only_a_real_folder_of_ours_with_mode_0700) {
    struct row {
        const char* what;
        // Called only when the row's turn comes, so a skipped row creates nothing and tries no
        // chown.
        std::function<fs::path(private_folder&)> make;
        const char* reason;  // a part of the refusal; null when accepted
        bool needs_root = false;
    };
    // Each refused row differs from the good one in a single point. 0701 gives others no more than
    // passage, and 01700 gives them nothing at all, yet both are refused: the mode has to equal
    // 0700.
    const std::vector<row> rows = {
        {"good", [](private_folder& t) { return t.folder("good", 0700); }, nullptr},
        {"missing", [](private_folder& t) { return t.m_root / "missing"; }, "is missing"},
        {"link to a good folder",
         [](private_folder& t) {
             // The target would pass by itself, so the refusal can come only from looking at the
             // link instead of following it.
             const auto target = t.folder("target", 0700);
             fs::create_directory_symlink(target, t.m_root / "link");
             return t.m_root / "link";
         },
         "is a link"},
        {"a file",
         [](private_folder& t) {
             std::ofstream(t.m_root / "file") << "x";
             return t.m_root / "file";
         },
         "is not a folder"},
        {"mode 0755", [](private_folder& t) { return t.folder("open", 0755); },
         "open to other users (mode 0755)"},
        {"mode 0750", [](private_folder& t) { return t.folder("group", 0750); },
         "open to other users (mode 0750)"},
        {"mode 0701", [](private_folder& t) { return t.folder("pass", 0701); },
         "open to other users (mode 0701)"},
        {"mode 1700", [](private_folder& t) { return t.folder("sticky", 01700); }, "(mode 1700)"},
        {"another user's",
         [](private_folder& t) {
             const auto path = t.folder("theirs", 0700);
             // The mode stays 0700, which leaves the owner as the only reason to refuse.
             EXPECT_EQ(::chown(path.c_str(), k_other_user, k_other_user), 0);
             return path;
         },
         "belongs to another user", true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        if (r.needs_root && !can_give_away())
            continue;
        const auto checked = platform::check_private_folder(r.make(*this));
        if (r.reason == nullptr) {
            // The streamed error() is evaluated only when the expectation fails, so it is not
            // asked of a result that holds a value.
            EXPECT_TRUE(checked.has_value()) << checked.error();
        } else {
            // ASSERT leaves the test here, so error() below is reached only when there is an
            // error.
            ASSERT_FALSE(checked.has_value());
            EXPECT_NE(checked.error().find(r.reason), std::string::npos) << checked.error();
        }
    }
}

// The rows walk down the order of choice: TMPDIR if it is private, then XDG_RUNTIME_DIR if that is
// private, then a folder named after the user inside TMPDIR.
TEST_F(private_folder, the_first_private_candidate_is_taken) {
    const auto uid = std::to_string(::geteuid());
    struct row {
        const char* what;
        mode_t tmpdir_mode;             // 0: TMPDIR not set
        mode_t runtime_mode;            // 0: XDG_RUNTIME_DIR not set
        const char* expected_relative;  // under the root; "/tmp/..." for the default
    };
    const std::vector<row> rows = {
        {"a private TMPDIR is used as it is", 0700, 0700, "tmp"},
        {"an open TMPDIR gives way to the runtime folder", 0755, 0700, "run"},
        {"an open runtime folder is passed over too", 01777, 0755, "tmp/brenwick-"},
        {"without a runtime folder a folder of ours in TMPDIR", 01777, 0, "tmp/brenwick-"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // Rows reuse both names, and folder() expects mkdir to succeed. This also clears the
        // per-user folder the row before may have left inside tmp.
        fs::remove_all(m_root / "tmp");
        fs::remove_all(m_root / "run");
        // Made anew in each round, so a row with mode 0 starts with the variable unset and does
        // not inherit the value of the row before.
        test::scoped_env tmpdir("TMPDIR", std::nullopt);
        test::scoped_env runtime("XDG_RUNTIME_DIR", std::nullopt);
        if (r.tmpdir_mode != 0)
            test::set_env("TMPDIR", folder("tmp", r.tmpdir_mode).string());
        if (r.runtime_mode != 0)
            test::set_env("XDG_RUNTIME_DIR", folder("run", r.runtime_mode).string());
        // For user id 1000, "tmp/brenwick-" becomes <root>/tmp/brenwick-1000; "tmp" and "run" stay
        // as they are.
        std::string expected = (m_root / r.expected_relative).string();
        if (expected.ends_with("brenwick-"))
            expected += uid;
        const auto chosen = platform::private_temp_folder();
        ASSERT_TRUE(chosen.has_value()) << chosen.error();
        EXPECT_EQ(chosen->string(), expected);
        // Also covers the folder made inside an open TMPDIR: it must itself meet the rules for a
        // private one.
        EXPECT_TRUE(platform::check_private_folder(*chosen).has_value());
        EXPECT_EQ(platform::temp_folder(), *chosen);
    }
}

// The shared folder has mode 01777 and the runtime folder stays unset from SetUp, so the per-user
// name inside it is the last candidate. Each row occupies that name beforehand; the result must be
// an error, not a repaired or replaced folder.
TEST_F(private_folder, a_prepared_folder_or_link_in_the_shared_folder_is_refused) {
    const auto shared = folder("shared", 01777);
    const auto own = shared / ("brenwick-" + std::to_string(::geteuid()));
    const auto elsewhere = folder("elsewhere", 0700);
    struct row {
        const char* what;
        std::function<void()> prepare;
        bool needs_root = false;
    };
    const std::vector<row> rows = {
        {"a link to a folder of ours", [&] { fs::create_directory_symlink(elsewhere, own); }},
        {"an open folder",
         [&] {
             // The umask may trim this mode, so the chmod that follows is what really opens the
             // folder.
             ASSERT_EQ(::mkdir(own.c_str(), 0777), 0);
             ::chmod(own.c_str(), 0777);
         }},
        {"another user's folder",
         [&] {
             ASSERT_EQ(::mkdir(own.c_str(), 0700), 0);
             ASSERT_EQ(::chown(own.c_str(), k_other_user, k_other_user), 0);
         },
         true},
    };
    test::set_env("TMPDIR", shared.string());
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        if (r.needs_root && !can_give_away())
            continue;
        // On a link this removes the link alone and leaves its target in place for the check at
        // the end.
        fs::remove_all(own);
        r.prepare();
        const auto chosen = platform::private_temp_folder();
        EXPECT_FALSE(chosen.has_value()) << *chosen;
        // temp_folder reports the same refusal as an empty path.
        EXPECT_TRUE(platform::temp_folder().empty());
    }
    // Nothing was created through the link either.
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

TEST_F(private_folder, a_link_in_a_files_place_is_not_written_through) {
    const auto victim = m_root / "victim.txt";
    std::ofstream(victim) << "keep";
    fs::create_symlink(victim, m_root / "picture.png");
    const std::vector<std::uint8_t> bytes{1, 2, 3};
    const auto written = platform::write_file(m_root / "picture.png", bytes);
    ASSERT_FALSE(written.has_value());
    // Error 40 is ELOOP on Linux, which open gives when told not to follow a link that it finds.
    EXPECT_NE(written.error().find("(os error 40)"), std::string::npos) << written.error();
    // Read back to show that the target was neither overwritten nor truncated.
    std::ifstream in(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");
}

}  // namespace
}  // namespace brenwick
