// Text at the Win32 boundary: the one UTF-8/UTF-16 pair, paths made from
// and turned into UTF-8, and the program's own path in its ordinary form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/scheme_registration.h"
#include "platform/utf8_path.h"
#include "platform/win32/wide_text.h"

namespace brenwick {
namespace {

using platform::utf8_from_wide;
using platform::wide_from_utf8;

struct text_case {
    const char* name;
    std::string utf8;
    std::wstring wide;
};

// Each case converts both ways; the invalid ones below only one way.
const std::vector<text_case> k_valid_texts{
    {"empty", "", L""},
    {"ascii", "C:\\dir\\a b.png", L"C:\\dir\\a b.png"},
    {"korean", "사진 폴더", L"\xC0AC\xC9C4 \xD3F4\xB354"},
    {"outside_the_basic_plane", "\xF0\x9F\x98\x80", L"\xD83D\xDE00"},
    {"embedded_nul", std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
};

TEST(wide_text, valid_text_converts_both_ways_unchanged) {
    for (const auto& one : k_valid_texts) {
        EXPECT_EQ(wide_from_utf8(one.utf8), one.wide) << one.name;
        EXPECT_EQ(utf8_from_wide(one.wide), one.utf8) << one.name;
    }
}

// How many U+FFFD one invalid sequence gives differs between Windows
// versions; that there is one, and that the text around it stays, does not.
TEST(wide_text, invalid_utf8_becomes_replacement_characters) {
    const std::vector<std::pair<std::string, std::wstring>> cases{
        {"a\xFF"
         "b",
         L"a\xFFFD"
         L"b"},
        {"\xE2\x82"
         "A",
         L"\xFFFD"
         L"A"},                               // cut short before an ASCII letter
        {"x\xED\xA0\x80", L"x\xFFFD\xFFFD"},  // an encoded surrogate
    };
    for (const auto& [utf8, wide] : cases) {
        const std::wstring converted = wide_from_utf8(utf8);
        EXPECT_NE(converted.find(L'\xFFFD'), std::wstring::npos) << utf8;
        EXPECT_EQ(converted.front(), wide.front()) << utf8;
        EXPECT_EQ(converted.back(), wide.back()) << utf8;
    }
}

TEST(wide_text, unpaired_surrogates_become_replacement_characters) {
    EXPECT_EQ(utf8_from_wide(std::wstring(L"a\xD800"
                                          L"b")),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(utf8_from_wide(std::wstring(L"\xDC00")), "\xEF\xBF\xBD");
    EXPECT_EQ(utf8_from_wide(std::wstring(L"z\xD83D")), "z\xEF\xBF\xBD");
}

// The standard library's own conversions would read UTF-8 as narrow
// characters or throw on invalid text; the path functions must do neither.
TEST(utf8_path, paths_meet_text_through_utf8_without_throwing) {
    EXPECT_EQ(platform::path_from_utf8("C:\\사진\\a.png").native(), L"C:\\\xC0AC\xC9C4\\a.png");
    EXPECT_EQ(platform::utf8_from_path(std::filesystem::path(L"C:\\\xD55C\xAE00")), "C:\\한글");
    EXPECT_EQ(platform::path_from_utf8("a\xFF").native(), L"a\xFFFD");
    EXPECT_EQ(platform::utf8_from_path(std::filesystem::path(std::wstring(L"a\xD800"))),
              "a\xEF\xBF\xBD");
}

TEST(current_program_path, names_this_test_program_by_its_absolute_ordinary_path) {
    const auto program = platform::current_program_path();
    ASSERT_TRUE(program.has_value()) << program.error();
    const std::filesystem::path path(wide_from_utf8(*program));
    EXPECT_TRUE(path.is_absolute()) << *program;
    EXPECT_FALSE(program->starts_with("\\\\?\\")) << *program;
    EXPECT_EQ(path.filename(), L"platform_win32_tests.exe");
}

}  // namespace
}  // namespace brenwick
