// The extended-length prefix rule, on every build: the Windows program
// calls the same function on the path the system reports.
#include "common/windows_path.h"

#include <gtest/gtest.h>

#include <string>

namespace brenwick {
namespace {

// The paths are std::string because some rows join a prefix, a generated name and an extension at
// run time. Where the prefix has to stay, `expected` repeats `path` in full.
struct prefix_case {
    const char* name;
    std::string path;
    std::string expected;
};

// Prints the short row name in place of the whole struct, which matters here because some paths
// run to hundreds of characters.
void PrintTo(const prefix_case& c, std::ostream* os) {
    *os << c.name;
}

class extended_length_prefix : public testing::TestWithParam<prefix_case> {};

// The comparison is exact, so the function may change nothing but the prefix: the case of the
// drive letter, Korean text and the rest of the path must come through byte for byte.
TEST_P(extended_length_prefix, is_removed_only_where_the_ordinary_form_names_the_same_file) {
    EXPECT_EQ(without_extended_length_prefix(GetParam().path), GetParam().expected);
}

// 3 + 250 + 4 = 257 UTF-16 units, under MAX_PATH; 3 + 255 + 4 = 262, over.
const std::string k_long_name(250, 'x');
// MAX_PATH is 260 and counts the terminating null, so an ordinary path has at most 259 units. At
// 255 units the name is still a legal single component, so with "C:\" and ".exe" it is the total
// of 262 that decides the row.
const std::string k_too_long_name(255, 'x');
// 300 units, and 257 characters that are 771 bytes but 257 UTF-16 units.
const std::string k_longer_name(300, 'a');
// Each added character takes three bytes in UTF-8 but one unit in UTF-16. With 250 of them the
// path has 3 + 750 + 4 = 757 bytes yet only 257 units, so a limit counted in bytes would wrongly
// keep the prefix. With 255 the path has 262 units and the prefix must stay.
std::string korean_name(std::size_t characters) {
    std::string name;
    for (std::size_t i = 0; i < characters; ++i) name += "한";
    return name;
}

// For a drive path the four characters of the prefix are dropped; for a UNC path the whole
// "\\?\UNC\" becomes "\\". Windows normalises ordinary paths but not extended ones: it strips
// trailing dots and spaces, resolves "." and "..", and takes "/" as a separator, so a path holding
// these would name another file without its prefix. Near misses such as "com10" and "nullable"
// guard against matching device names by their first letters. The lambda builds a std::string
// because GoogleTest requires that type for a name, and row names must be unique.
INSTANTIATE_TEST_SUITE_P(
    cases, extended_length_prefix,
    testing::Values(
        // Removed: the ordinary form names the same file.
        prefix_case{"drive", R"(\\?\C:\Program Files\Brenwick\brenwick.exe)",
                    R"(C:\Program Files\Brenwick\brenwick.exe)"},
        prefix_case{"drive_lower_case", R"(\\?\d:\브렌윅\b.exe)", R"(d:\브렌윅\b.exe)"},
        prefix_case{"korean", R"(\\?\D:\한글\a.exe)", R"(D:\한글\a.exe)"},
        prefix_case{"drive_root", R"(\\?\C:\)", R"(C:\)"},
        prefix_case{"unc", R"(\\?\UNC\server\share\app\b.exe)", R"(\\server\share\app\b.exe)"},
        prefix_case{"unc_lower_case", R"(\\?\unc\server\share\b.exe)", R"(\\server\share\b.exe)"},
        prefix_case{"unc_share_only", R"(\\?\UNC\server\share)", R"(\\server\share)"},
        prefix_case{"just_under_max_path", R"(\\?\C:\)" + k_long_name + ".exe",
                    R"(C:\)" + k_long_name + ".exe"},
        prefix_case{"korean_counted_in_utf16_units", R"(\\?\C:\)" + korean_name(250) + ".exe",
                    R"(C:\)" + korean_name(250) + ".exe"},
        prefix_case{"not_a_device_name", R"(\\?\C:\com10\console.exe)", R"(C:\com10\console.exe)"},
        prefix_case{"device_name_inside_a_name", R"(\\?\C:\nullable\aux_files\a.exe)",
                    R"(C:\nullable\aux_files\a.exe)"},
        // Unchanged: no prefix.
        prefix_case{"ordinary_already", R"(C:\Program Files\b.exe)", R"(C:\Program Files\b.exe)"},
        prefix_case{"ordinary_unc", R"(\\server\share\b.exe)", R"(\\server\share\b.exe)"},
        prefix_case{"posix", "/usr/bin/brenwick", "/usr/bin/brenwick"},
        // Kept: the prefix is what makes these paths mean what they mean.
        prefix_case{"max_path_or_longer", R"(\\?\C:\)" + k_too_long_name + ".exe",
                    R"(\\?\C:\)" + k_too_long_name + ".exe"},
        prefix_case{"far_too_long", R"(\\?\C:\)" + k_longer_name + R"(\b.exe)",
                    R"(\\?\C:\)" + k_longer_name + R"(\b.exe)"},
        prefix_case{"korean_too_long", R"(\\?\C:\)" + korean_name(255) + ".exe",
                    R"(\\?\C:\)" + korean_name(255) + ".exe"},
        prefix_case{"device_name", R"(\\?\C:\dir\NUL\b.exe)", R"(\\?\C:\dir\NUL\b.exe)"},
        prefix_case{"device_name_lower_case", R"(\\?\C:\con\a.exe)", R"(\\?\C:\con\a.exe)"},
        prefix_case{"device_name_with_extension", R"(\\?\C:\dir\Com1.exe)",
                    R"(\\?\C:\dir\Com1.exe)"},
        prefix_case{"device_name_lpt", R"(\\?\C:\dir\lpt9.txt)", R"(\\?\C:\dir\lpt9.txt)"},
        prefix_case{"device_name_with_spaces", R"(\\?\C:\dir\AUX  .txt)",
                    R"(\\?\C:\dir\AUX  .txt)"},
        prefix_case{"console_device", R"(\\?\C:\dir\CONOUT$)", R"(\\?\C:\dir\CONOUT$)"},
        // COM0 and LPT0 are reserved as well (and the superscript digits).
        prefix_case{"device_name_zero", R"(\\?\C:\dir\COM0)", R"(\\?\C:\dir\COM0)"},
        prefix_case{"device_name_lpt_zero", R"(\\?\C:\dir\lpt0.log)", R"(\\?\C:\dir\lpt0.log)"},
        prefix_case{"device_name_superscript", R"(\\?\C:\dir\COM¹.txt)", R"(\\?\C:\dir\COM¹.txt)"},
        prefix_case{"trailing_dot", R"(\\?\C:\dir.\b.exe)", R"(\\?\C:\dir.\b.exe)"},
        prefix_case{"trailing_space", R"(\\?\C:\dir \b.exe)", R"(\\?\C:\dir \b.exe)"},
        prefix_case{"dot_dot", R"(\\?\C:\a\..\b.exe)", R"(\\?\C:\a\..\b.exe)"},
        prefix_case{"dot", R"(\\?\C:\a\.\b.exe)", R"(\\?\C:\a\.\b.exe)"},
        prefix_case{"empty_part", R"(\\?\C:\a\\b.exe)", R"(\\?\C:\a\\b.exe)"},
        prefix_case{"trailing_separator", R"(\\?\C:\a\)", R"(\\?\C:\a\)"},
        prefix_case{"forward_slash", R"(\\?\C:\a/b.exe)", R"(\\?\C:\a/b.exe)"},
        // In the ordinary form "a:b.exe" names the stream "b.exe" of "a".
        prefix_case{"colon", R"(\\?\C:\a:b.exe)", R"(\\?\C:\a:b.exe)"},
        prefix_case{"wildcard", R"(\\?\C:\a*.exe)", R"(\\?\C:\a*.exe)"},
        // Control characters are not allowed in ordinary names.
        prefix_case{"control_character", "\\\\?\\C:\\a\tb\\c.exe", "\\\\?\\C:\\a\tb\\c.exe"},
        prefix_case{"control_character_newline", "\\\\?\\C:\\a\nb.exe", "\\\\?\\C:\\a\nb.exe"},
        // "\\server" alone names no file: a UNC path needs a share.
        prefix_case{"unc_without_share", R"(\\?\UNC\server)", R"(\\?\UNC\server)"},
        prefix_case{"unc_empty", R"(\\?\UNC\)", R"(\\?\UNC\)"},
        prefix_case{"unc_device_share", R"(\\?\UNC\server\nul\a.exe)",
                    R"(\\?\UNC\server\nul\a.exe)"},
        prefix_case{"drive_without_separator", R"(\\?\C:)", R"(\\?\C:)"},
        prefix_case{"drive_not_a_letter", R"(\\?\1:\a.exe)", R"(\\?\1:\a.exe)"},
        prefix_case{"volume_name", R"(\\?\Volume{0e1a}\b.exe)", R"(\\?\Volume{0e1a}\b.exe)"},
        prefix_case{"global_root", R"(\\?\GLOBALROOT\Device\b.exe)",
                    R"(\\?\GLOBALROOT\Device\b.exe)"}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

}  // namespace
}  // namespace brenwick
