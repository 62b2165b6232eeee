// What the scheme registration writes: the Windows registry values, the
// desktop entry and the mimeapps.list
// merge (the freedesktop files themselves: scheme_files_test.cpp; the
// registry: tests/unit/platform_win32).
#include "host/scheme_registration.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace brenwick {
namespace {

const scheme_owner k_owner{"net.velmora.brenwick", "브렌윅", {"quillo"}};

// The middle field is the value's name, and an empty name stands for the key's default value.
// Windows recognises a scheme's key by the presence of "URL Protocol", so that value is written
// although its data is empty. The order is part of the comparison, as the vectors are compared
// element by element.
TEST(windows_scheme_entries, are_the_four_values_in_order) {
    // Has a space and Korean letters on purpose: in the command the path must be in quotes, or
    // Windows could split it at the space.
    const std::string path = R"(C:\Program Files\브렌윅\brenwick.exe)";
    const std::vector<platform::registry_value> expected = {
        {R"(Software\Classes\quillo)", "", "URL:net.velmora.brenwick protocol"},
        {R"(Software\Classes\quillo)", "URL Protocol", ""},
        {R"(Software\Classes\quillo\DefaultIcon)", "", path + ",0"},
        {R"(Software\Classes\quillo\shell\open\command)", "", "\"" + path + "\" \"%1\""},
    };
    EXPECT_EQ(windows_scheme_entries("quillo", "net.velmora.brenwick", path), expected);
    // With a single scheme, the full registration holds these four values and no more.
    EXPECT_EQ(build_scheme_registration(k_owner, path).registry, expected);
}

// Two layers of escaping apply in turn. A single backslash becomes two by the quoting rule and
// four by the rule for string values; a dollar sign becomes \$ and then \\$. A line feed is
// touched by the second layer alone and ends up as one backslash and an n. A percent sign is
// doubled, since a single one starts a field code, but that does not call for quotes:
// "/opt/100%/b" stays unquoted.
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

// %u, which the desktop replaces with the opened link, stands outside the quotes because field
// codes are not allowed inside a quoted argument.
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

// current is the list as found, with an empty text for a missing file; merged is the full text
// expected after the merge.
struct merge_case {
    std::string name;
    std::string current;
    std::string merged;
};

// An existing key is replaced where it stands and repeats of it are dropped. A new key goes after
// the group's last entry, ahead of the blank line that separates the next group. With no default
// group, one is appended after a blank line, or at the very start of an empty list. The key counts
// in [Default Applications] alone: the same key under [Added Associations] stays as it is.
TEST(mimeapps_merge, sets_our_default_and_keeps_everything_else) {
    // Ends in a plain line feed even when the surrounding lines end in CRLF; those keep their own
    // endings. If the last line has no ending, one is added first so that the two do not run
    // together.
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
        // Merging a list that already has our default must return it unchanged, since the
        // registration is repeated at every start.
        EXPECT_EQ(merge_mimeapps(c.current, "net.velmora.brenwick.desktop", {"quillo"}), c.merged)
            << c.name;
    }
}

}  // namespace
}  // namespace brenwick
