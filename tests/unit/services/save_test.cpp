/*
 * Saves pictures into a folder picked in a dialog and puts them on the clipboard, with a recorder
 * standing in for PowerShell. A save first runs the dialog, remembers the folder it printed, then
 * decodes the payload, reduces and checks the name, and writes the file. Because the folder is
 * remembered before the later steps, it must be kept even when one of them fails, and the next
 * dialog starts from it. The clipboard command writes the picture to one temporary file and runs a
 * script on that file. The helpers for names, scripts and the zone text are also tested alone,
 * with exact strings.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "common/base64.h"
#include "common/os_error.h"
#include "host/app_state.h"
#include "host/services/clipboard_command.h"
#include "host/services/image_payload.h"
#include "host/services/save_commands.h"
#include "platform/file_names.h"
#include "platform/utf8_path.h"
#include "platform/zone_mark.h"
#include "test_support.h"

namespace brenwick::services {
namespace {

using test::text_of;

// Binary mode keeps Windows from translating line endings. A file that cannot be opened reads as
// empty, so a comparison with real content still fails.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(final_file_name, keeps_only_the_last_component_by_windows_rules) {
    // Both slashes and a drive's colon separate components on every platform, so `C:x.png` gives
    // `x.png`. The result need not name a file: a trailing separator leaves an empty name and
    // `a/..` leaves `..`, which the save itself has to turn down.
    const std::pair<std::string, std::string> cases[] = {
        {"photo.png", "photo.png"},
        {"a/b/photo.png", "photo.png"},
        {"..\\..\\evil.png", "evil.png"},
        {"C:\\Windows\\x.png", "x.png"},
        {"C:x.png", "x.png"},
        {"/etc/passwd", "passwd"},
        {"mixed/dir\\name.jpg", "name.jpg"},
        {"", ""},
        {"..", ".."},
        {"a/..", ".."},
        {"dir/", ""},
        {"C:", ""},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(final_file_name(input), expected) << input;
    }
}

TEST(folder_dialog_script, is_exact_with_the_folder_escaped) {
    // The apostrophe is doubled because the path stands in a single-quoted PowerShell string;
    // backslashes need no escaping there.
    EXPECT_EQ(folder_dialog_script("C:\\Users\\O'Neil\\Pictures"),
              "Add-Type -AssemblyName System.Windows.Forms; $f = New-Object "
              "System.Windows.Forms.FolderBrowserDialog; $f.SelectedPath = "
              "'C:\\Users\\O''Neil\\Pictures'; if($f.ShowDialog() -eq 'OK'){ $f.SelectedPath } "
              "else { '' }");
}

class saving : public test::services_fixture {
protected:
    // Creates the folder and makes it the answer of every later dialog in the test. The line
    // ending imitates a script's output and must not end up in the path.
    std::filesystem::path chosen_folder(const std::string& name) {
        const auto folder = m_root / name;
        std::filesystem::create_directories(folder);
        m_stdout.emplace("BRENWICK_RECORDER_STDOUT", text_of(folder) + "\r\n");
        return folder;
    }
    // Decodes to the three bytes "ABC".
    std::string payload() const { return "data:image/png;base64,QUJD"; }

    // A member, so that the answer stays in place after chosen_folder returns; calling it again
    // replaces the earlier one.
    std::optional<test::scoped_env> m_stdout;
};

TEST_F(saving, first_dialog_starts_in_the_default_then_in_the_last_folder) {
    const auto folder = chosen_folder("it's mine");
    const auto saved = save_to_folder(m_state, m_scripts, payload(), "a.png");
    ASSERT_TRUE(saved.has_value()) << saved.error();
    EXPECT_EQ(*saved, text_of(folder / "a.png"));
    EXPECT_EQ(read_file(folder / "a.png"), "ABC");
    EXPECT_EQ(m_state.last_folder(), text_of(folder));

    ASSERT_TRUE(save_to_folder(m_state, m_scripts, payload(), "b.png").has_value());
    // Read without waiting, unlike the detached print wizard: each save needed the dialog's output
    // before it could return.
    const auto recorded = records();
    ASSERT_EQ(recorded.size(), 2U);
    test::expect_started(recorded[0], "powershell",
                         {"-Command", folder_dialog_script(text_of(default_save_folder()))});
    test::expect_started(recorded[1], "powershell",
                         {"-Command", folder_dialog_script(text_of(folder))});
    // The expected script is built by the function under test, so the doubled apostrophe is also
    // looked for directly.
    EXPECT_NE(recorded[1]["args"][1].get<std::string>().find("it''s mine"), std::string::npos);
}

TEST_F(saving, cancel_leaves_the_last_folder_as_it_was) {
    // chosen_folder was not called, so the dialog prints no folder, and that counts as a cancel.
    // It is reported as an error, and no folder is remembered.
    const auto cancelled = save_to_folder(m_state, m_scripts, payload(), "a.png");
    ASSERT_FALSE(cancelled.has_value());
    EXPECT_EQ(cancelled.error(), "폴더 선택이 취소되었습니다.");
    EXPECT_FALSE(m_state.last_folder().has_value());
}

TEST_F(saving, bad_payload_fails_after_the_folder_is_remembered) {
    const auto folder = chosen_folder("pics");
    // The dialog comes before the decoding, so the folder is already remembered when the payload
    // fails. The space after "not" is byte 32 at offset 3.
    const auto saved = save_to_folder(m_state, m_scripts, "not base64!", "a.png");
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error(), "Base64 디코딩 실패: Invalid byte 32, offset 3.");
    EXPECT_EQ(m_state.last_folder(), text_of(folder));
}

TEST_F(saving, name_is_reduced_to_its_final_component_and_replaces) {
    const auto folder = chosen_folder("pics");
    // Going up, a drive and a folder are all dropped, which leaves `y.png` inside the chosen
    // folder.
    EXPECT_EQ(*save_to_folder(m_state, m_scripts, payload(), "..\\..\\C:\\x\\y.png"),
              text_of(folder / "y.png"));
    // Two bytes, "AB", over the three of the first save: had the old file not been replaced
    // entirely, a "C" would remain at its end.
    ASSERT_TRUE(save_to_folder(m_state, m_scripts, "QUI=", "../y.png").has_value());
    EXPECT_EQ(read_file(folder / "y.png"), "AB");
    // This is where `../y.png` would have landed had its parent step been followed.
    EXPECT_FALSE(std::filesystem::exists(m_root / "y.png"));
}

TEST_F(saving, names_that_name_no_file_fail_as_a_write) {
    chosen_folder("pics");
    const std::string expected =
        "파일 저장 실패: " + os_error_text(test::os_errors().folder_written);
    // Joined to the chosen folder, each of these leads to a folder and not a file; `sub/..` is
    // first reduced to `..`. All must give the same error as writing to a folder.
    for (const char* name : {"", ".", "..", "sub/.."}) {
        const auto saved = save_to_folder(m_state, m_scripts, payload(), name);
        ASSERT_FALSE(saved.has_value()) << name;
        EXPECT_EQ(saved.error(), expected) << name;
    }
}

// What a tool may name its picture. The desktop's own kinds are refused
// (nothing is written, the folder is remembered all the same); hidden
// characters go before the check, so they neither hide a kind nor reach
// the folder.
struct name_case {
    const char* name;
    const char* saved_as;  // the file's name; refused when null on this platform
    // Used wherever on_windows() is false.
    bool refused_on_linux;
    // Independent of the Linux flag: `x.desktop` is refused on Linux alone, `x.exe` on Windows
    // alone.
    bool refused_on_windows;
};

TEST_F(saving, refuses_the_names_the_desktop_would_run_and_writes_nothing) {
    // The last extension decides, in any letter case: `photo.exe.png` is accepted and
    // `photo.jpg.exe` refused on Windows. Trailing dots and spaces do not hide a kind, since
    // Windows drops them when it opens a file, but an accepted name keeps them. Some names are
    // refused whole, such as `desktop.ini` on Windows and `.bashrc` on Linux. U+202E reverses the
    // text shown after it, so `photo` + U+202E + `gpj.exe` would look as if it ended in `jpg`; it
    // is removed and the name judged as `photogpj.exe`.
    const name_case cases[] = {
        {"photo.png", "photo.png", false, false},
        {"사진 (1).jpg", "사진 (1).jpg", false, false},
        {"photo.exe.png", "photo.exe.png", false, false},
        {"dir\\report.sh.pdf", "report.sh.pdf", false, false},
        {"photo.jpg.exe", "photo.jpg.exe", false, true},
        {"PHOTO.EXE", "PHOTO.EXE", false, true},
        {"x.exe.", "x.exe.", false, true},
        {"x.exe . .", "x.exe . .", false, true},
        {"x.Lnk", "x.Lnk", false, true},
        {"worksheet.js", "worksheet.js", false, true},
        {"..\\Autorun.INF", "Autorun.INF", false, true},
        {"desktop.ini", "desktop.ini", false, true},
        {"x.desktop", "x.desktop", true, false},
        {"X.DESKTOP  ", "X.DESKTOP  ", true, false},
        {"setup.sh", "setup.sh", true, false},
        {"a.run", "a.run", true, false},
        {"tool.AppImage", "tool.AppImage", true, false},
        {"a/.bashrc", ".bashrc", true, false},
        {"photo\u202Egpj.exe", "photogpj.exe", false, true},
        {"photo\u202Egpj.png", "photogpj.png", false, false},
        {"a\u200B.sh", "a.sh", true, false},
        {"\u2066x.desktop\u2069", "x.desktop", true, false},
        {"tab\there.png", "tabhere.png", false, false},
    };
    const auto folder = chosen_folder("pics");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case, so that a file from an earlier name cannot upset the is_empty
        // check. It is created again because the dialog's answer still points to it.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        // A value no dialog returns, so the check below proves that this very save remembered the
        // folder, even when the name was refused.
        m_state.set_last_folder("elsewhere");
        const bool refused = test::on_windows() ? c.refused_on_windows : c.refused_on_linux;
        const auto saved = save_to_folder(m_state, m_scripts, payload(), c.name);
        EXPECT_EQ(m_state.last_folder(), text_of(folder));
        if (refused) {
            ASSERT_FALSE(saved.has_value());
            EXPECT_TRUE(saved.error().starts_with("파일 저장 실패: ")) << saved.error();
            // The save passes the refusal on unchanged, without adding its prefix a second time.
            EXPECT_EQ(saved.error(), saved_file_name(c.name).error());
            EXPECT_TRUE(std::filesystem::is_empty(folder)) << "nothing is written";
        } else {
            ASSERT_TRUE(saved.has_value()) << saved.error();
            EXPECT_EQ(*saved, text_of(folder / platform::path_from_utf8(c.saved_as)));
            EXPECT_EQ(read_file(folder / platform::path_from_utf8(c.saved_as)), "ABC");
        }
    }
}

TEST(saved_file_name, gives_each_refusal_a_korean_reason) {
    // Each platform refuses different names, so the examples are picked for the one running the
    // test: one refused for its extension, one as a whole name.
    const char* runnable = test::on_windows() ? "x.exe" : "x.sh";
    const char* hidden = test::on_windows() ? "desktop.ini" : ".profile";
    EXPECT_EQ(saved_file_name(runnable).error(),
              "파일 저장 실패: " + platform::runnable_name_reason(runnable));
    EXPECT_EQ(saved_file_name(hidden).error(),
              "파일 저장 실패: " + platform::runnable_name_reason(hidden));
    // The comparisons above would also hold for an empty reason; this one requires text after the
    // prefix.
    EXPECT_NE(saved_file_name(runnable).error(), "파일 저장 실패: ");
}

// A browser marks what it saves from the web with the Internet zone; a
// tool's picture gets the same mark, naming the tool.
TEST(internet_zone_text, names_the_zone_and_the_tool_on_lines_of_their_own) {
    // Without an address the `HostUrl` line is left out. Line breaks inside an address are
    // removed, so `ZoneId=0` in the third case stays part of the `HostUrl` value and cannot become
    // a second zone line.
    const std::pair<std::string, std::string> cases[] = {
        {"https://tools.velmora.net",
         "[ZoneTransfer]\r\nZoneId=3\r\nHostUrl=https://tools.velmora.net\r\n"},
        {"", "[ZoneTransfer]\r\nZoneId=3\r\n"},
        {"https://a.velmora.net/\r\nZoneId=0",
         "[ZoneTransfer]\r\nZoneId=3\r\nHostUrl=https://a.velmora.net/ZoneId=0\r\n"},
    };
    for (const auto& [address, expected] : cases)
        EXPECT_EQ(platform::internet_zone_text(address), expected) << address;
    // The stream is reached by adding its name after a colon to the file's full path, extension
    // included.
    EXPECT_EQ(platform::zone_identifier_stream(platform::path_from_utf8("C:\\t\\a.png")),
              platform::path_from_utf8("C:\\t\\a.png:Zone.Identifier"));
}

// Read back through the stream's path. Wine keeps no streams on its Unix
// file system: it makes a file named "a.png:Zone.Identifier" beside the
// picture, so there this shows the text and the path it is written to,
// and NTFS the stream itself.
TEST_F(saving, a_saved_picture_carries_the_internet_zone_and_the_tools_origin) {
    const auto folder = chosen_folder("pics");
    const auto saved =
        save_to_folder(m_state, m_scripts, payload(), "a.png", "https://tools.velmora.net");
    ASSERT_TRUE(saved.has_value()) << saved.error();
    const auto stream = platform::zone_identifier_stream(folder / "a.png");
    // Elsewhere the colon is an ordinary character in a file name, so a mark would show up as an
    // extra file beside the picture; none may exist.
    if (!test::on_windows()) {
        EXPECT_FALSE(std::filesystem::exists(stream)) << "no mark on this desktop";
        return;
    }
    EXPECT_EQ(read_file(stream), platform::internet_zone_text("https://tools.velmora.net"));
    // The mark must leave the picture's own bytes alone.
    EXPECT_EQ(read_file(folder / "a.png"), "ABC");
}

class clipboard : public test::services_fixture {};

TEST_F(clipboard, stores_the_picture_and_runs_the_script_on_it) {
    // Sent as plain Base64 without a data prefix, which the command accepts as well.
    const std::vector<std::uint8_t> jpeg{0xFF, 0xD8, 0xFF, 0xE0};
    ASSERT_TRUE(
        copy_image_to_clipboard(m_scripts, encode_base64(jpeg.data(), jpeg.size())).has_value());
    // The bytes are stored as they came, not converted: the file keeps its one fixed name ending
    // in `.png` even for a JPEG.
    EXPECT_EQ(read_file(clipboard_image_path()), std::string(jpeg.begin(), jpeg.end()));
    const auto recorded = records();
    ASSERT_EQ(recorded.size(), 1U);
    test::expect_started(recorded[0], "powershell",
                         {"-Command", clipboard_script(text_of(clipboard_image_path()))});
    // A literal path and script, since the check above would accept a fault shared by both sides.
    // The apostrophe in the path is doubled here too.
    EXPECT_EQ(clipboard_script("C:\\Temp\\O'Hara\\f.png"),
              "Add-Type -AssemblyName System.Windows.Forms; "
              "[System.Windows.Forms.Clipboard]::SetImage([System.Drawing.Image]::FromFile('"
              "C:\\Temp\\O''Hara\\f.png'))");
}

TEST_F(clipboard, empty_payload_writes_an_empty_file_and_succeeds) {
    // The recorder exits with status 1 as a failing script would. The command still succeeds, so
    // its result tells that the script could be run, not that the clipboard took the picture.
    test::scoped_env status("BRENWICK_RECORDER_EXIT", "1");
    ASSERT_TRUE(copy_image_to_clipboard(m_scripts, "data:image/png;base64,").has_value());
    EXPECT_EQ(std::filesystem::file_size(clipboard_image_path()), 0U);
}

TEST_F(clipboard, failures_carry_their_prefixes) {
    // "QQ" lacks the "==" that would complete its group of four. Decoding comes before the write,
    // so this error appears whatever the state of the temporary folder.
    EXPECT_EQ(copy_image_to_clipboard(m_scripts, "QQ").error(),
              "Base64 디코딩 실패: Invalid padding");
    // A missing temporary folder: Windows names it all the same and the
    // write fails; on POSIX a missing folder is no private folder at all.
    test::scoped_env missing(test::temp_folder_variable(), text_of(m_root / "missing"));
    EXPECT_EQ(copy_image_to_clipboard(m_scripts, "QUJD").error(),
              "임시 파일 저장 실패: " + (test::on_windows()
                                             ? os_error_text(test::os_errors().missing_folder)
                                             : std::string(k_no_temp_folder)));
}

}  // namespace
}  // namespace brenwick::services
