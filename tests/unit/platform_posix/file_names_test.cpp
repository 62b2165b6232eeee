#include "platform/file_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brenwick::platform {
namespace {

TEST(file_names, hidden_characters_are_removed_and_the_rest_kept) {
    const std::vector<std::pair<std::string, std::string>> cases{
        // A right-to-left override shows "photo\u202Egpj.sh" as "photohs.jpg".
        {"photo\u202Egpj.sh", "photogpj.sh"},
        {"\u200Fa\u200Eb\u202Ac\u202Bd\u202Ce\u202Df\u2066g\u2067h\u2068i\u2069j\u061Ck",
         "abcdefghijk"},
        {"zero\u200Bwidth\u200C\u200D\u2060\uFEFF.png", "zerowidth.png"},
        {std::string("tab\tnew\nline\x01\x7F", 14) + "\u0085.png", "tabnewline.png"},
        {"사진 모음 (1).png", "사진 모음 (1).png"},
        {"emoji 🎓.png", "emoji 🎓.png"},
        {"bad\xFF.png", "bad\uFFFD.png"},
        {"", ""},
    };
    for (const auto& [given, kept] : cases)
        EXPECT_EQ(without_hidden_characters(given), kept) << given;
}

TEST(file_names, a_linux_desktop_refuses_launchers_scripts_and_hidden_files) {
    struct name_case {
        const char* name;
        bool refused;
    };
    const name_case cases[] = {
        {"photo.png", false},
        {"worksheet.pdf", false},
        {"photo.jpg.sh", true},
        {"tool.desktop", true},
        {"TOOL.DESKTOP", true},
        {"setup.run", true},
        {"app.AppImage", true},
        {"app.appimage. . ", true},  // trailing dots and spaces do not hide it
        {".bashrc", true},
        {".hidden.png", true},
        {"sh", false},
        {"archive.sh.png", false},
        // Windows' kinds are plain files here.
        {"photo.exe", false},
        {"autorun.inf", false},
    };
    for (const auto& c : cases) {
        const std::string reason = runnable_name_reason(c.name);
        EXPECT_EQ(!reason.empty(), c.refused) << c.name << ": " << reason;
    }
    EXPECT_EQ(runnable_name_reason("a.SH"), "실행되거나 해석될 수 있는 파일 형식입니다 (.sh)");
    EXPECT_EQ(runnable_name_reason(".profile"), "숨김 파일 이름입니다 (.profile)");
}

}  // namespace
}  // namespace brenwick::platform
