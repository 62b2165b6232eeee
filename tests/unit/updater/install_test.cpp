/*
 * Feeds byte buffers to install_update against a temporary root, with recorders in place of the
 * program start and the exit. The first bytes decide the installer's kind, and the configured
 * os_name, not the host, decides which kinds are accepted, so a Linux run covers the Windows rules
 * as well. An accepted installer is written to a new folder below the root and opened, after which
 * before_exit and exit are called in that order. A refusal or a failed start comes back as an
 * error text, and neither of those two hooks runs. Some cases change PATH or the current folder of
 * the whole process while they run.
 */
#include "updater/install.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "platform/utf8_path.h"
#include "tests/unit/updater/support/temp_folder.h"
#include "tests/unit/updater/support/zip_builder.h"
#include "updater/installer_args.h"

namespace brenwick::updater {
namespace {

namespace fs = std::filesystem;

// A string literal passed here ends at its first zero byte, so test data with zero bytes would
// need a std::string or a view with a length.
std::vector<std::uint8_t> bytes_of(std::string_view s) {
    return {s.begin(), s.end()};
}

// All eight bytes are needed: the table below expects no kind for the first seven.
const std::string k_msi_magic = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
// The start of a Debian package: the archive mark and the first member.
const std::string k_deb_head =
    "!<arch>\ndebian-binary   1700000000  0     0     100644  4         `\n2.0\n";

struct kind_case {
    std::string head;
    // Empty when the bytes belong to no known kind.
    std::optional<installer_kind> kind;
};

TEST(installer_kind_detection, by_first_bytes) {
    // The rows mark the edges of each rule. A zip mark may also stand four bytes in, as in
    // "PK00PK" followed by 3 and 4, but the 5 and 6 form counts at the very start alone. A Debian
    // package needs its whole first member name: "debian-binar" is one letter short, and an
    // archive that begins with another member is refused too.
    const kind_case cases[] = {
        {"PK\x03\x04rest", installer_kind::zip},
        {"PK\x05\x06", installer_kind::zip},
        {"PK\x07\x08", installer_kind::zip},
        {"PK00PK\x03\x04", installer_kind::zip},
        {"PK00PK\x05\x06", std::nullopt},
        {"PK\x01\x02", std::nullopt},
        {"MZ\x90", installer_kind::nsis},
        {k_msi_magic + "x", installer_kind::msi},
        {k_msi_magic.substr(0, 7), std::nullopt},
        {k_deb_head, installer_kind::deb},
        {"!<arch>\ndebian-binar", std::nullopt},
        {"!<arch>\ncontrol.tar.gz  ", std::nullopt},
        {"#!/bin/sh", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(detect_installer_kind(bytes_of(c.head)), c.kind) << c.head;
    }
}

// Records the start request and the exit instead of doing either. The
// installation is Windows's unless a test says otherwise.
class installation : public testing::Test {
protected:
    // The recorders hold `this`, and install() passes m_config as it is at the time of the call,
    // so a test can still change os_name or m_open_error after this.
    void SetUp() override {
        m_config.os_name = "windows";
        m_config.product_name = "브렌윅";
        // Everything an install writes lands below this folder, where the helpers can list it.
        m_config.temp_root = m_root.path();
        m_config.program_args = {"quillo://login?memNo=7"};
        m_config.hooks.open =
            [this](const fs::path& program,
                   const std::vector<std::string>& args) -> std::expected<void, std::string> {
            // Recorded before the answer is chosen, so m_started_program shows that a start was
            // requested, not that it succeeded.
            m_started_program = program;
            m_started_args = args;
            if (m_open_error) {
                return std::unexpected(*m_open_error);
            }
            return {};
        };
        m_config.hooks.exit = [this](int status) {
            // Returns to the caller, so the test lives on to check the status and the order in
            // m_ending.
            m_exit_status = status;
            m_ending.push_back("exit");
        };
        m_config.hooks.before_exit = [this] { m_ending.push_back("before_exit"); };
    }

    // The hooks have run by the time this returns, so the tests read the records without a lock.
    // The version becomes part of the folder and file names.
    std::expected<void, std::string> install(const std::vector<std::uint8_t>& bytes) {
        return install_update(bytes, m_config, "1.0.2");
    }

    // Every file below the root, relative to it.
    std::vector<std::string> files_below_root() const {
        std::vector<std::string> out;
        for (const auto& entry : fs::recursive_directory_iterator(m_root.path())) {
            // Folders are left out, so an update folder with nothing in it still counts as no
            // files.
            if (!entry.is_directory()) {
                out.push_back(fs::relative(entry.path(), m_root.path()).string());
            }
        }
        // Directory iteration has no fixed order; sorting makes the result comparable.
        std::ranges::sort(out);
        return out;
    }

    // To be called after exactly one install, as any other number of entries in the root fails the
    // test.
    fs::path only_update_folder() const {
        std::vector<fs::path> folders;
        for (const auto& entry : fs::directory_iterator(m_root.path())) {
            folders.push_back(entry.path());
        }
        // EXPECT and not ASSERT, which cannot be used in a function that returns a value. With no
        // folder the caller gets an empty path, and its own comparisons fail in turn.
        EXPECT_EQ(folders.size(), 1u);
        return folders.empty() ? fs::path() : folders[0];
    }

    test::temp_folder m_root;
    updater_config m_config;
    std::optional<fs::path> m_started_program;
    std::vector<std::string> m_started_args;
    std::optional<std::string> m_open_error;
    std::optional<int> m_exit_status;
    std::vector<std::string> m_ending;  // the end's hooks, in the order called
};

TEST_F(installation, not_an_installer_is_refused_before_anything_is_written) {
    const auto result = install(bytes_of("#!/bin/sh\necho hi\n"));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "invalid updater binary format");
    // Stricter than files_below_root(): not even an empty update folder may have been made.
    EXPECT_TRUE(fs::is_empty(m_root.path()));
    EXPECT_FALSE(m_started_program);
    EXPECT_FALSE(m_exit_status);
}

TEST_F(installation, nsis_installer_is_written_started_and_the_program_ends) {
    const auto bytes = bytes_of("MZ fake installer");
    ASSERT_TRUE(install(bytes));
    const fs::path folder = only_update_folder();
    const std::string name = folder.filename().string();
    EXPECT_TRUE(name.starts_with("브렌윅-1.0.2-updater-")) << name;
    // The name must go on after the prefix; that ending is what tells two updates of the same
    // version apart.
    EXPECT_GT(name.size(), std::string("브렌윅-1.0.2-updater-").size());
    const fs::path installer = folder / "브렌윅-1.0.2-installer.exe";
    EXPECT_EQ(test::read_file(installer), "MZ fake installer");
    EXPECT_EQ(m_started_program, installer);
    // The order counts: what follows /ARGS is meant for the restarted program, and it is passed in
    // double quotes.
    EXPECT_EQ(m_started_args, (std::vector<std::string>{"/P", "/R", "/UPDATE", "/ARGS",
                                                        "\"quillo://login?memNo=7\""}));
    EXPECT_EQ(m_exit_status, 0);
    // The host closes its run record before the program ends.
    EXPECT_EQ(m_ending, (std::vector<std::string>{"before_exit", "exit"}));
}

TEST_F(installation, each_update_gets_a_fresh_folder) {
    ASSERT_TRUE(install(bytes_of("MZ one")));
    ASSERT_TRUE(install(bytes_of("MZ two")));
    // Both installs use the same file name, so a shared folder would leave one file here and not
    // two.
    EXPECT_EQ(files_below_root().size(), 2u);
}

TEST_F(installation, package_is_started_through_msiexec) {
    ::setenv("SYSTEMROOT", "C:\\Windows", 1);
    // The result is checked after the variable has been removed. A failed ASSERT leaves the test
    // at once and would keep SYSTEMROOT set for later tests, one of which expects plain
    // msiexec.exe.
    const auto result = install(bytes_of(k_msi_magic + "package"));
    ::unsetenv("SYSTEMROOT");
    ASSERT_TRUE(result) << result.error();
    const fs::path package = only_update_folder() / "브렌윅-1.0.2-installer.msi";
    EXPECT_TRUE(fs::exists(package));
    // The expected path comes from msiexec_program as well, so what this checks is that the value
    // of SYSTEMROOT reaches it.
    EXPECT_EQ(m_started_program, msiexec_program("C:\\Windows"));
    // The package path is quoted because it may contain spaces, and the program's arguments travel
    // inside the LAUNCHAPPARGS property.
    EXPECT_EQ(m_started_args,
              (std::vector<std::string>{"/i", "\"" + package.string() + "\"", "/passive",
                                        "/promptrestart", "AUTOLAUNCHAPP=True",
                                        "LAUNCHAPPARGS=\"quillo://login?memNo=7\""}));
}

TEST_F(installation, archive_with_text_and_exe_takes_the_exe) {
    // The text file comes first, so the choice goes by the extension and not by position. Both
    // entries are unpacked under their own names.
    const auto zip = test::build_zip({{"readme.txt", "read me"}, {"setup.exe", "MZ inside"}});
    ASSERT_TRUE(install(zip));
    const fs::path folder = only_update_folder();
    EXPECT_EQ(m_started_program, folder / "setup.exe");
    EXPECT_EQ(test::read_file(folder / "setup.exe"), "MZ inside");
    EXPECT_EQ(test::read_file(folder / "readme.txt"), "read me");
    EXPECT_EQ(m_exit_status, 0);
}

TEST_F(installation, archive_entry_names_are_utf8) {
    const auto zip =
        test::build_zip({{"자료/안내.txt", "read me"}, {"브렌윅 설치.exe", "MZ inside"}});
    ASSERT_TRUE(install(zip));
    const fs::path folder = only_update_folder();
    // Built through path_from_utf8 because on Windows a path made from a narrow string is read in
    // the system's code page, which could turn the Korean names into others.
    EXPECT_EQ(m_started_program, folder / platform::path_from_utf8("브렌윅 설치.exe"));
    EXPECT_EQ(test::read_file(folder / platform::path_from_utf8("자료/안내.txt")), "read me");
}

TEST_F(installation, archive_with_msi_starts_msiexec) {
    ASSERT_TRUE(install(test::build_zip({{"app.msi", k_msi_magic}})));
    // SYSTEMROOT is not set in this test, so the bare name is used.
    EXPECT_EQ(m_started_program, fs::path("msiexec.exe"));
    // Index 1 is the package path, which follows "/i".
    EXPECT_EQ(m_started_args.at(1), "\"" + (only_update_folder() / "app.msi").string() + "\"");
}

TEST_F(installation, extension_test_is_case_sensitive) {
    // The archive itself is well formed, but ".EXE" does not match ".exe", and a text file is no
    // candidate.
    const auto result = install(test::build_zip({{"SETUP.EXE", "MZ"}, {"notes.txt", "x"}}));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "binary for the current target not found in the archive");
    EXPECT_FALSE(m_started_program);
}

struct escaping_case {
    const char* name;
    test::zip_entry entry;
    const char* error;
};

// The parameter comes through WithParamInterface because TestWithParam would bring in
// testing::Test a second time, beside the one inherited from the fixture.
class archive_escape : public installation, public testing::WithParamInterface<escaping_case> {};

TEST_P(archive_escape, is_refused_and_nothing_is_written) {
    // The bad entry stands between two ordinary ones. setup.exe comes before it, so an unpacker
    // that wrote entries as it met them would leave that file behind.
    const auto zip =
        test::build_zip({{"setup.exe", "MZ"}, GetParam().entry, {"later.txt", "later"}});
    const auto result = install(zip);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), GetParam().error);
    // Counts files, so an empty update folder may remain.
    EXPECT_TRUE(files_below_root().empty());
    // From the update folder "../evil.exe" leads to the root, and "a/../../evil.exe" does as well:
    // into a, back out, then one up. The next line looks one level higher, where
    // files_below_root() does not reach.
    EXPECT_FALSE(fs::exists(m_root.path() / "evil.exe"));
    EXPECT_FALSE(fs::exists(m_root.path().parent_path() / "evil.exe"));
    EXPECT_FALSE(m_started_program);
    EXPECT_FALSE(m_exit_status);
}

// On Linux a backslash and a colon are ordinary characters in a file name, yet both cases are
// refused there too. The link has a message of its own because its name stays inside the folder
// and its target does not.
INSTANTIATE_TEST_SUITE_P(
    entries, archive_escape,
    testing::Values(
        escaping_case{"parent",
                      {"../evil.exe", "MZ"},
                      "the update archive holds an entry outside its folder: \"../evil.exe\""},
        escaping_case{"nested_parent",
                      {"a/../../evil.exe", "MZ"},
                      "the update archive holds an entry outside its folder: "
                      "\"a/../../evil.exe\""},
        escaping_case{"backslash_parent",
                      {"..\\evil.exe", "MZ"},
                      "the update archive holds an entry outside its folder: \"..\\evil.exe\""},
        escaping_case{"absolute",
                      {"/tmp/evil.exe", "MZ"},
                      "the update archive holds an entry outside its folder: \"/tmp/evil.exe\""},
        escaping_case{"drive_colon",
                      {"C:evil.exe", "MZ"},
                      "the update archive holds an entry outside its folder: \"C:evil.exe\""},
        escaping_case{"symbolic_link",
                      {"link", "../../etc", true},
                      "the update archive holds a symbolic link: \"link\""}),
    [](const testing::TestParamInfo<escaping_case>& test_info) { return test_info.param.name; });

TEST_F(installation, windows_refuses_a_debian_package_as_an_unknown_format) {
    // The same bytes are recognised as a deb in the detection table, so the refusal follows from
    // os_name being "windows".
    const auto result = install(bytes_of(k_deb_head));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "invalid updater binary format");
    EXPECT_TRUE(fs::is_empty(m_root.path()));
}

#ifndef _WIN32
// Package openers planted where a search could find them: in an absolute
// folder ("bin"), in the current folder and in a relative folder ("rel"),
// with PATH and the current folder set for the test and put back after it.
class planted_handlers {
public:
    explicit planted_handlers(const std::string& path_variable) {
        // The entry "." puts a copy in the root of m_tools, which becomes the current folder
        // below.
        for (const auto* folder : {"bin", "rel", "."}) {
            m_tools.write(std::string(folder) + "/" + k_package_handler, "#!/bin/sh\n");
        }
        // getenv returns null for a variable that is not set, and a std::string cannot be built
        // from null.
        const char* path = std::getenv("PATH");
        m_saved_path = path ? path : "";
        m_saved_folder = fs::current_path();
        std::string value = path_variable;
        // The search is case-sensitive: "/nonexistent:/:BIN" gets the absolute folder in its last
        // place, while the lower-case "bin" in "./bin:bin" stays relative.
        for (auto at = value.find("BIN"); at != std::string::npos; at = value.find("BIN")) {
            value.replace(at, 3, bin().string());
        }
        ::setenv("PATH", value.c_str(), 1);
        // From here on the relative PATH entries "rel", "." and "bin" lead to folders that do hold
        // an opener, so a search that accepted them would find one.
        fs::current_path(m_tools.path());
    }
    ~planted_handlers() {
        // Runs before m_tools is destroyed, so the process has left that folder by the time it is
        // cleaned up.
        fs::current_path(m_saved_folder);
        ::setenv("PATH", m_saved_path.c_str(), 1);
    }
    // A copy would put PATH and the current folder back a second time.
    planted_handlers(const planted_handlers&) = delete;
    planted_handlers& operator=(const planted_handlers&) = delete;

    fs::path bin() const { return m_tools.path() / "bin"; }

private:
    test::temp_folder m_tools;
    std::string m_saved_path;
    fs::path m_saved_folder;
};

struct handler_search_case {
    const char* name;
    std::string path_variable;  // "BIN" stands for the absolute folder
    bool found;
};

class package_handler_search : public installation,
                               public testing::WithParamInterface<handler_search_case> {};

// Only absolute PATH folders are searched: an empty entry and "." (the
// current folder) and a relative one are passed over, whatever they hold.
TEST_P(package_handler_search, finds_the_opener_in_absolute_folders_only) {
    m_config.os_name = "linux";
    // Must stay alive through the install, since its destructor restores PATH and the current
    // folder.
    planted_handlers handlers(GetParam().path_variable);
    const auto result = install(bytes_of(k_deb_head + "rest"));
    if (GetParam().found) {
        ASSERT_TRUE(result) << result.error();
        // Compared with the absolute path, so an opener found through "." or "rel" would fail
        // here.
        EXPECT_EQ(m_started_program, handlers.bin() / k_package_handler);
        return;
    }
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "the desktop's package installer (xdg-open) was not found");
    EXPECT_TRUE(fs::is_empty(m_root.path())) << "nothing written for an opener that is missing";
    EXPECT_FALSE(m_started_program);
    EXPECT_FALSE(m_exit_status);
}

// The third case names the planted bin folder twice, as "./bin" and "bin", and still expects no
// match: the form of the entry decides, not the place it leads to. The second shows that absolute
// folders without an opener are passed over and the search goes on.
INSTANTIATE_TEST_SUITE_P(entries, package_handler_search,
                         testing::Values(handler_search_case{"empty_and_relative_entries_before_it",
                                                             ":.:rel::BIN", true},
                                         handler_search_case{"absolute_folder_without_it_first",
                                                             "/nonexistent:/:BIN", true},
                                         handler_search_case{"only_empty_and_relative_entries",
                                                             ":.:rel:./bin:bin", false},
                                         handler_search_case{"empty_path", "", false}),
                         [](const testing::TestParamInfo<handler_search_case>& test_info) {
                             return test_info.param.name;
                         });

TEST_F(installation, debian_package_is_handed_to_the_package_installer_and_the_program_ends) {
    m_config.os_name = "linux";
    planted_handlers handlers("BIN");
    ASSERT_TRUE(install(bytes_of(k_deb_head + "rest")));
    const fs::path package = only_update_folder() / "브렌윅-1.0.2-installer.deb";
    EXPECT_EQ(test::read_file(package), k_deb_head + "rest");
    EXPECT_EQ(m_started_program, handlers.bin() / k_package_handler);
    // One argument, the path itself, without the quotes and switches the Windows installers get.
    EXPECT_EQ(m_started_args, (std::vector<std::string>{platform::utf8_from_path(package)}));
    EXPECT_EQ(m_exit_status, 0);
    // Opened, never run: nobody but the owner may read it, nobody execute it.
    EXPECT_EQ(fs::status(package).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // The folder is closed to other users as well; with write access to it they could replace the
    // package whatever the file's own mode is.
    EXPECT_EQ(fs::status(package.parent_path()).permissions() & fs::perms::all,
              fs::perms::owner_all);
}

TEST_F(installation, archive_on_linux_takes_its_debian_package) {
    m_config.os_name = "linux";
    planted_handlers handlers("BIN");
    // The exe entry comes first and is passed over, because os_name decides which extension is
    // looked for. The package keeps its name from the archive.
    ASSERT_TRUE(install(test::build_zip(
        {{"setup.exe", "MZ"}, {"notes.txt", "x"}, {"brenwick_1.0.2_amd64.deb", k_deb_head}})));
    const fs::path folder = only_update_folder();
    EXPECT_EQ(m_started_program, handlers.bin() / k_package_handler);
    EXPECT_EQ(
        m_started_args,
        (std::vector<std::string>{platform::utf8_from_path(folder / "brenwick_1.0.2_amd64.deb")}));
}
#endif

struct foreign_case {
    const char* name;
    std::string os;
    std::vector<std::uint8_t> bytes;
    std::string error;
};

class foreign_installer : public installation, public testing::WithParamInterface<foreign_case> {};

// A Windows installer never starts on Linux (and is never made executable
// to try), a package never on Windows: nothing is started and the program
// keeps running.
TEST_P(foreign_installer, is_refused_and_nothing_starts) {
    // Set before install(), which reads the system from the configuration at the time of the call.
    m_config.os_name = GetParam().os;
#ifndef _WIN32
    // An opener to find, so that what is refused is the installer.
    planted_handlers handlers("BIN");
#endif
    const auto result = install(GetParam().bytes);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), GetParam().error);
    EXPECT_FALSE(m_started_program);
    EXPECT_FALSE(m_exit_status);
}

// A bare installer of the wrong kind and an archive give different texts. A zip is accepted on
// both systems, so its refusal comes later, when no entry has an extension that fits.
INSTANTIATE_TEST_SUITE_P(
    kinds, foreign_installer,
    testing::Values(foreign_case{"nsis_on_linux", "linux", bytes_of("MZ installer"),
                                 "the update's installer is not for this system"},
                    foreign_case{"msi_on_linux", "linux", bytes_of(k_msi_magic + "package"),
                                 "the update's installer is not for this system"},
                    foreign_case{"exe_archive_on_linux", "linux",
                                 test::build_zip({{"setup.exe", "MZ"}}),
                                 "binary for the current target not found in the archive"},
                    foreign_case{"deb_archive_on_windows", "windows",
                                 test::build_zip({{"brenwick.deb", k_deb_head}}),
                                 "binary for the current target not found in the archive"}),
    [](const testing::TestParamInfo<foreign_case>& test_info) { return test_info.param.name; });

TEST_F(installation, failed_start_is_reported_and_the_program_keeps_running) {
    // The open recorder now returns this text, which must reach the caller unchanged.
    m_open_error = "could not start";
    const auto result = install(bytes_of("MZ"));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "could not start");
    EXPECT_FALSE(m_exit_status);
    // Not just exit but before_exit too must be left out, since the latter would already close the
    // host's run record.
    EXPECT_TRUE(m_ending.empty()) << "the run goes on, and so does its record";
}

}  // namespace
}  // namespace brenwick::updater
