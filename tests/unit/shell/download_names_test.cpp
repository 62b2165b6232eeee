// Download names: a plain file name from whatever the page or server
// suggests, and a free one beside the user's own files.
#include "shell/download_names.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_names.h"

namespace brenwick::shell {
namespace {

TEST(download_name, is_a_plain_file_name_whatever_was_suggested) {
    const std::string long_stem(300, 'a');
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"worksheet.pdf", "worksheet.pdf"},
        {"활동지 3월.pdf", "활동지 3월.pdf"},
        {"../../.bashrc", "bashrc"},
        {"/etc/passwd", "passwd"},
        {R"(C:\Windows\win.ini)", "win.ini"},
        {"a<b>c:d\"e|f?g*.txt", "a_b_c_d_e_f_g_.txt"},
        {"tab\there\n.txt", "tabhere.txt"},
        // A right-to-left override would show "photo\u202Egpj.sh" as "photohs.jpg".
        {"photo\u202Egpj.sh", "photogpj.sh"},
        {"\u200Bzero\uFEFFwidth\u2066.pdf", "zerowidth.pdf"},
        {"  name.  ", "name"},
        {"...", "download"},
        {"", "download"},
        {"dir/", "download"},
        {long_stem + ".pdf", std::string(196, 'a') + ".pdf"},
    };
    for (const auto& [suggested, plain] : cases)
        EXPECT_EQ(plain_download_name(suggested), plain) << suggested;

    // Cut on a whole character: 100 Korean letters are 300 bytes.
    std::string korean;
    for (int i = 0; i < 100; ++i) korean += "한";
    const std::string cut = plain_download_name(korean + ".hwp");
    EXPECT_LE(cut.size(), 200u);
    EXPECT_TRUE(cut.ends_with(".hwp"));
    EXPECT_EQ((cut.size() - 4) % 3, 0u) << "no broken character";
}

TEST(download_name, what_the_desktop_would_run_is_refused_by_its_plain_name) {
    // The desktop's own rule decides (its table is tested with the platform);
    // here: the name it is given is the one that would be saved.
    // A kind this desktop runs: programs on Windows, shell scripts on Linux.
    const std::string script = platform::runnable_name_reason("a.exe").empty() ? ".sh" : ".exe";
    for (const std::string& suggested :
         {"tool" + script, "photo.jpg" + script, "dir/tool" + script, "photo\u202Egpj" + script,
          "tool" + script + ". .", "TOOL" + script})
        EXPECT_NE(refused_download_reason(suggested), "") << suggested;
    for (const char* suggested : {"worksheet.pdf", "photo.png", "activity.hwp", "download"})
        EXPECT_EQ(refused_download_reason(suggested), "") << suggested;
}

TEST(download_name, never_takes_a_name_in_use) {
    std::set<std::string> folder = {"worksheet.pdf", "worksheet (1).pdf", "notes", ".profile"};
    const auto taken = [&](const std::string& name) { return folder.contains(name); };
    EXPECT_EQ(free_download_name("worksheet.pdf", taken), "worksheet (2).pdf");
    EXPECT_EQ(free_download_name("new.pdf", taken), "new.pdf");
    EXPECT_EQ(free_download_name("notes", taken), "notes (1)");
    EXPECT_EQ(free_download_name("archive.tar.gz", taken), "archive.tar.gz");
    folder.insert("archive.tar.gz");
    EXPECT_EQ(free_download_name("archive.tar.gz", taken), "archive.tar (1).gz");

    const auto everything_taken = [](const std::string&) { return true; };
    EXPECT_EQ(free_download_name("worksheet.pdf", everything_taken), "");
}

}  // namespace
}  // namespace brenwick::shell
