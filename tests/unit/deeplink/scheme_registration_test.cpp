// What the scheme registration writes: the Windows registry values, the
// program path's ordinary form, the desktop entry and the mimeapps.list
// merge, and the files themselves in temporary XDG folders.
#include "host/scheme_registration.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace brenwick {
namespace {

namespace fs = std::filesystem;

const scheme_owner k_owner{"net.velmora.brenwick", "브렌윅", {"quillo"}};

TEST(extended_length_prefix, is_removed_only_where_the_ordinary_form_means_the_same) {
    const std::string long_name(300, 'a');
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"(\\?\C:\Program Files\Brenwick\brenwick.exe)",
         R"(C:\Program Files\Brenwick\brenwick.exe)"},
        {R"(\\?\d:\브렌윅\b.exe)", R"(d:\브렌윅\b.exe)"},
        {R"(\\?\C:\)", R"(C:\)"},
        {R"(\\?\UNC\server\share\app\b.exe)", R"(\\server\share\app\b.exe)"},
        {R"(\\?\unc\server\share\b.exe)", R"(\\server\share\b.exe)"},
        {R"(C:\Program Files\b.exe)", R"(C:\Program Files\b.exe)"},
        {R"(\\server\share\b.exe)", R"(\\server\share\b.exe)"},
        // Kept: the prefix is what makes these paths mean what they mean.
        {R"(\\?\C:\)" + long_name + R"(\b.exe)", R"(\\?\C:\)" + long_name + R"(\b.exe)"},
        {R"(\\?\C:\dir\NUL\b.exe)", R"(\\?\C:\dir\NUL\b.exe)"},
        {R"(\\?\C:\dir\com1.txt)", R"(\\?\C:\dir\com1.txt)"},
        {R"(\\?\C:\dir.\b.exe)", R"(\\?\C:\dir.\b.exe)"},
        {R"(\\?\C:\dir \b.exe)", R"(\\?\C:\dir \b.exe)"},
        {R"(\\?\C:\a\..\b.exe)", R"(\\?\C:\a\..\b.exe)"},
        {R"(\\?\C:\a\.\b.exe)", R"(\\?\C:\a\.\b.exe)"},
        {R"(\\?\C:\a\\b.exe)", R"(\\?\C:\a\\b.exe)"},
        {R"(\\?\C:\a/b.exe)", R"(\\?\C:\a/b.exe)"},
        {R"(\\?\C:\a:b.exe)", R"(\\?\C:\a:b.exe)"},
        {R"(\\?\UNC\server)", R"(\\?\UNC\server)"},
        {R"(\\?\Volume{0e1a}\b.exe)", R"(\\?\Volume{0e1a}\b.exe)"},
        {R"(\\?\GLOBALROOT\Device\b.exe)", R"(\\?\GLOBALROOT\Device\b.exe)"},
        {"/usr/bin/brenwick", "/usr/bin/brenwick"},
    };
    for (const auto& [path, ordinary] : cases)
        EXPECT_EQ(strip_extended_length_prefix(path), ordinary);
}

TEST(windows_scheme_entries, are_the_four_values_in_order) {
    const std::string path = R"(C:\Program Files\브렌윅\brenwick.exe)";
    const std::vector<platform::registry_value> expected = {
        {R"(Software\Classes\quillo)", "", "URL:net.velmora.brenwick protocol"},
        {R"(Software\Classes\quillo)", "URL Protocol", ""},
        {R"(Software\Classes\quillo\DefaultIcon)", "", path + ",0"},
        {R"(Software\Classes\quillo\shell\open\command)", "", "\"" + path + "\" \"%1\""},
    };
    EXPECT_EQ(windows_scheme_entries("quillo", "net.velmora.brenwick", path), expected);
    EXPECT_EQ(build_scheme_registration(k_owner, path).registry, expected);
}

TEST(desktop_exec_argument, quotes_and_escapes_as_the_desktop_entry_rules_say) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/usr/bin/brenwick", "/usr/bin/brenwick"},
        {"/opt/브렌윅/brenwick", "/opt/브렌윅/brenwick"},
        {"/opt/My App/brenwick", R"("/opt/My App/brenwick")"},
        {"/opt/a'b", R"("/opt/a'b")"},
        // Inside quotes: \" \` \$ \\, then every backslash doubled again.
        {"/opt/a\"b", R"("/opt/a\\"b")"},
        {"/opt/$HOME/`x`", R"("/opt/\\$HOME/\\`x\\`")"},
        {R"(/opt/a\b)", R"("/opt/a\\\\b")"},
        {"/opt/100%/b", "/opt/100%%/b"},
        {"/opt/100% x/b", R"("/opt/100%% x/b")"},
        {"/opt/a\nb", R"("/opt/a\nb")"},
        {"/opt/a;b", R"("/opt/a;b")"},
    };
    for (const auto& [argument, written] : cases)
        EXPECT_EQ(desktop_exec_argument(argument), written);
}

TEST(desktop_entry, names_the_program_and_the_scheme) {
    EXPECT_EQ(desktop_entry_text(k_owner, "/opt/My App/brenwick"),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=브렌윅\n"
              "Exec=\"/opt/My App/brenwick\" %u\n"
              "MimeType=x-scheme-handler/quillo;\n"
              "NoDisplay=true\n"
              "Terminal=false\n");
}

struct merge_case {
    std::string name;
    std::string current;
    std::string merged;
};

TEST(mimeapps_merge, sets_our_default_and_keeps_everything_else) {
    const std::string ours = "x-scheme-handler/quillo=net.velmora.brenwick.desktop\n";
    const std::vector<merge_case> cases = {
        {"no file", "", "[Default Applications]\n" + ours},
        {"other groups only", "[Added Associations]\ntext/plain=gedit.desktop;\n",
         "[Added Associations]\ntext/plain=gedit.desktop;\n\n[Default Applications]\n" + ours},
        {"default group without us, then another group",
         "# mine\n[Default Applications]\ntext/html=firefox.desktop\n\n[Added "
         "Associations]\na=b;\n",
         "# mine\n[Default Applications]\ntext/html=firefox.desktop\n" + ours +
             "\n[Added Associations]\na=b;\n"},
        {"someone else was the default",
         "[Default Applications]\nx-scheme-handler/quillo=other.desktop\ntext/html=f.desktop\n",
         "[Default Applications]\n" + ours + "text/html=f.desktop\n"},
        {"spaces around the key, and a repeat",
         "[Default Applications]\nx-scheme-handler/quillo = "
         "old.desktop\nx-scheme-handler/quillo=o2\n",
         "[Default Applications]\n" + ours},
        {"same key in another group is not ours",
         "[Added Associations]\nx-scheme-handler/quillo=a.desktop;\n",
         "[Added Associations]\nx-scheme-handler/quillo=a.desktop;\n\n[Default Applications]\n" +
             ours},
        {"already set: unchanged", "[Default Applications]\n" + ours,
         "[Default Applications]\n" + ours},
        {"no final line feed", "[Default Applications]\ntext/html=f.desktop",
         "[Default Applications]\ntext/html=f.desktop\n" + ours},
        {"crlf lines kept", "[Default Applications]\r\ntext/html=f.desktop\r\n",
         "[Default Applications]\r\ntext/html=f.desktop\r\n" + ours},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(merge_mimeapps(c.current, "net.velmora.brenwick.desktop", {"quillo"}), c.merged)
            << c.name;
    }
}

std::optional<std::string> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const fs::path& path, std::string_view text) {
    std::ofstream(path, std::ios::binary) << text;
}

class scheme_files_test : public testing::Test {
protected:
    void SetUp() override {
        m_base = fs::temp_directory_path() / ("scheme-" + std::to_string(::getpid()));
        fs::remove_all(m_base);
        fs::create_directories(m_base);
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "HOME"}) {
            const char* value = std::getenv(name);
            m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        ::setenv("XDG_DATA_HOME", (m_base / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (m_base / "config").c_str(), 1);
    }
    void TearDown() override {
        for (const auto& [name, value] : m_saved) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
        fs::remove_all(m_base);
    }

    fs::path desktop_file() const {
        return m_base / "data/applications/net.velmora.brenwick.desktop";
    }
    fs::path mimeapps() const { return m_base / "config/mimeapps.list"; }

    fs::path m_base;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

TEST_F(scheme_files_test, writes_the_desktop_entry_and_the_default_for_this_program) {
    ASSERT_TRUE(register_url_schemes(k_owner));
    const auto program = fs::read_symlink("/proc/self/exe").native();
    EXPECT_EQ(read_file(desktop_file()), desktop_entry_text(k_owner, program));
    EXPECT_EQ(read_file(mimeapps()),
              merge_mimeapps("", "net.velmora.brenwick.desktop", {"quillo"}));
    // Rewritten at every start: a second run changes nothing and leaves no temporary files.
    ASSERT_TRUE(register_url_schemes(k_owner));
    EXPECT_EQ(read_file(mimeapps()),
              merge_mimeapps("", "net.velmora.brenwick.desktop", {"quillo"}));
    EXPECT_EQ(std::distance(fs::directory_iterator(m_base / "config"), fs::directory_iterator()),
              1);
    EXPECT_EQ(std::distance(fs::directory_iterator(m_base / "data/applications"),
                            fs::directory_iterator()),
              1);
}

TEST_F(scheme_files_test, merges_into_an_existing_mimeapps_list_and_keeps_its_mode) {
    fs::create_directories(m_base / "config");
    const std::string existing = "[Default Applications]\ntext/html=firefox.desktop\n";
    write_file(mimeapps(), existing);
    ::chmod(mimeapps().c_str(), 0600);
    ASSERT_TRUE(register_url_schemes(k_owner));
    EXPECT_EQ(read_file(mimeapps()),
              existing + "x-scheme-handler/quillo=net.velmora.brenwick.desktop\n");
    EXPECT_EQ(fs::status(mimeapps()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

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
    ::unsetenv("XDG_DATA_HOME");
    ::setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored
    ::setenv("HOME", (m_base / "home").c_str(), 1);
    ASSERT_TRUE(register_url_schemes(k_owner));
    EXPECT_TRUE(fs::exists(m_base / "home/.local/share/applications/net.velmora.brenwick.desktop"));
    EXPECT_TRUE(fs::exists(m_base / "home/.config/mimeapps.list"));
}

TEST_F(scheme_files_test, reports_a_folder_it_cannot_make) {
    write_file(m_base / "data", "a file where the folder should be");
    const auto result = register_url_schemes(k_owner);
    EXPECT_FALSE(result);
    EXPECT_FALSE(fs::exists(mimeapps()));  // the first failure ends the registration
}

}  // namespace
}  // namespace brenwick
