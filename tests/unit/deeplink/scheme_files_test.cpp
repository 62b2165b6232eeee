// The freedesktop registration's files themselves, in temporary XDG
// folders: the desktop entry, the mimeapps.list default, its mode and a
// linked list kept as a link. Linux only: Windows registers in the
// registry (tests/unit/platform_win32).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "host/scheme_registration.h"
#include "test_env.h"

namespace brenwick {
namespace {

namespace fs = std::filesystem;

// The identifier also names the desktop file; the second text is the name shown to the user, and
// the list holds the schemes to claim.
const scheme_owner k_owner{"net.velmora.brenwick", "브렌윅", {"quillo"}};

// A file that cannot be opened gives nullopt and not an empty text, so comparing the result with
// an expected text also fails when the file is missing.
std::optional<std::string> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The temporary stream is closed at the end of the statement, so the text is in the file before
// the next line runs. Parent folders are not created; a case has to make them first.
void write_file(const fs::path& path, std::string_view text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Points both XDG variables at a fresh folder for each case, so that registering does not write
// into the desktop settings of whoever runs the tests.
class scheme_files_test : public testing::Test {
protected:
    void SetUp() override {
        m_base = test::fresh_temp_folder("scheme");
        m_data.emplace("XDG_DATA_HOME", (m_base / "data").string());
        m_config.emplace("XDG_CONFIG_HOME", (m_base / "config").string());
        m_home.emplace("HOME", test::get_env("HOME"));  // put back after a case changes it
    }
    void TearDown() override {
        // The variables are let go in the reverse order of SetUp, and before the folder they point
        // into is deleted.
        m_home.reset();
        m_config.reset();
        m_data.reset();
        fs::remove_all(m_base);
    }

    fs::path desktop_file() const {
        return m_base / "data/applications/net.velmora.brenwick.desktop";
    }
    fs::path mimeapps() const { return m_base / "config/mimeapps.list"; }

    fs::path m_base;
    // Optional because the values depend on m_base, which is not known before SetUp, and because
    // TearDown has to end them ahead of the folder's removal.
    std::optional<test::scoped_env> m_data;
    std::optional<test::scoped_env> m_config;
    std::optional<test::scoped_env> m_home;
};

TEST_F(scheme_files_test, writes_the_desktop_entry_and_the_default_for_this_program) {
    ASSERT_TRUE(register_url_schemes(k_owner));
    // The running program here is the test binary, so the expected entry is built from its own
    // path and not from an installed one.
    const auto program = fs::read_symlink("/proc/self/exe").native();
    EXPECT_EQ(read_file(desktop_file()), desktop_entry_text(k_owner, program));
    EXPECT_EQ(read_file(mimeapps()),
              merge_mimeapps("", "net.velmora.brenwick.desktop", {"quillo"}));
    // Rewritten at every start: a second run changes nothing and leaves no temporary files.
    ASSERT_TRUE(register_url_schemes(k_owner));
    EXPECT_EQ(read_file(mimeapps()),
              merge_mimeapps("", "net.velmora.brenwick.desktop", {"quillo"}));
    // A default-constructed directory_iterator is the end, so the distance is the number of
    // entries: one, the list itself.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_base / "config"), fs::directory_iterator()),
              1);
    EXPECT_EQ(std::distance(fs::directory_iterator(m_base / "data/applications"),
                            fs::directory_iterator()),
              1);
}

// The default group exists and is the last one, so our line is expected right at the end. The
// result is spelled out here instead of being taken from merge_mimeapps.
TEST_F(scheme_files_test, merges_into_an_existing_mimeapps_list_and_keeps_its_mode) {
    fs::create_directories(m_base / "config");
    const std::string existing = "[Default Applications]\ntext/html=firefox.desktop\n";
    write_file(mimeapps(), existing);
    ::chmod(mimeapps().c_str(), 0600);
    ASSERT_TRUE(register_url_schemes(k_owner));
    EXPECT_EQ(read_file(mimeapps()),
              existing + "x-scheme-handler/quillo=net.velmora.brenwick.desktop\n");
    // The same bits as 0600. A replacement file created with default permissions would typically
    // be readable by others and fail here.
    EXPECT_EQ(fs::status(mimeapps()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

// Renaming a new file over the path would replace the link with a regular file and leave the
// target stale. Hence two checks: the link is still a link, and its target holds the merged text.
TEST_F(scheme_files_test, writes_through_a_linked_mimeapps_list) {
    fs::create_directories(m_base / "config");
    fs::create_directories(m_base / "dotfiles");
    write_file(m_base / "dotfiles/mimeapps.list", "[Added Associations]\n");
    fs::create_symlink(m_base / "dotfiles/mimeapps.list", mimeapps());
    ASSERT_TRUE(register_url_schemes(k_owner));
    EXPECT_TRUE(fs::is_symlink(mimeapps()));
    EXPECT_EQ(read_file(m_base / "dotfiles/mimeapps.list"),
              merge_mimeapps("[Added Associations]\n", "net.velmora.brenwick.desktop", {"quillo"}));
}

TEST_F(scheme_files_test, uses_the_home_folder_defaults_without_xdg_variables) {
    // nullopt removes the variable that SetUp had set.
    test::set_env("XDG_DATA_HOME", std::nullopt);
    test::set_env("XDG_CONFIG_HOME", "relative");  // not absolute: ignored
    // This folder does not exist yet, so the registration has to create the whole path down to
    // both files.
    test::set_env("HOME", (m_base / "home").string());
    ASSERT_TRUE(register_url_schemes(k_owner));
    EXPECT_TRUE(fs::exists(m_base / "home/.local/share/applications/net.velmora.brenwick.desktop"));
    EXPECT_TRUE(fs::exists(m_base / "home/.config/mimeapps.list"));
}

TEST_F(scheme_files_test, reports_a_folder_it_cannot_make) {
    // With a regular file at this path, the applications folder below it cannot be created.
    write_file(m_base / "data", "a file where the folder should be");
    const auto result = register_url_schemes(k_owner);
    EXPECT_FALSE(result);
    EXPECT_FALSE(fs::exists(mimeapps()));  // the first failure ends the registration
}

}  // namespace
}  // namespace brenwick
