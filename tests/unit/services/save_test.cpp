#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "common/base64.h"
#include "common/os_error.h"
#include "host/app_state.h"
#include "host/services/clipboard_command.h"
#include "host/services/image_payload.h"
#include "host/services/save_commands.h"
#include "test_support.h"

namespace brenwick::services {
namespace {

using test::text_of;

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(final_file_name, keeps_only_the_last_component_by_windows_rules) {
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
    EXPECT_EQ(folder_dialog_script("C:\\Users\\O'Neil\\Pictures"),
              "Add-Type -AssemblyName System.Windows.Forms; $f = New-Object "
              "System.Windows.Forms.FolderBrowserDialog; $f.SelectedPath = "
              "'C:\\Users\\O''Neil\\Pictures'; if($f.ShowDialog() -eq 'OK'){ $f.SelectedPath } "
              "else { '' }");
}

class saving : public test::services_fixture {
protected:
    std::filesystem::path chosen_folder(const std::string& name) {
        const auto folder = m_root / name;
        std::filesystem::create_directories(folder);
        m_stdout.emplace("BRENWICK_RECORDER_STDOUT", text_of(folder) + "\r\n");
        return folder;
    }
    std::string payload() const { return "data:image/png;base64,QUJD"; }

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
    const auto recorded = records();
    ASSERT_EQ(recorded.size(), 2U);
    test::expect_started(recorded[0], "powershell",
                         {"-Command", folder_dialog_script(text_of(default_save_folder()))});
    test::expect_started(recorded[1], "powershell",
                         {"-Command", folder_dialog_script(text_of(folder))});
    EXPECT_NE(recorded[1]["args"][1].get<std::string>().find("it''s mine"), std::string::npos);
}

TEST_F(saving, cancel_leaves_the_last_folder_as_it_was) {
    const auto cancelled = save_to_folder(m_state, m_scripts, payload(), "a.png");
    ASSERT_FALSE(cancelled.has_value());
    EXPECT_EQ(cancelled.error(), "폴더 선택이 취소되었습니다.");
    EXPECT_FALSE(m_state.last_folder().has_value());
}

TEST_F(saving, bad_payload_fails_after_the_folder_is_remembered) {
    const auto folder = chosen_folder("pics");
    const auto saved = save_to_folder(m_state, m_scripts, "not base64!", "a.png");
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error(), "Base64 디코딩 실패: Invalid byte 32, offset 3.");
    EXPECT_EQ(m_state.last_folder(), text_of(folder));
}

TEST_F(saving, name_is_reduced_to_its_final_component_and_replaces) {
    const auto folder = chosen_folder("pics");
    EXPECT_EQ(*save_to_folder(m_state, m_scripts, payload(), "..\\..\\C:\\x\\y.png"),
              text_of(folder / "y.png"));
    ASSERT_TRUE(save_to_folder(m_state, m_scripts, "QUI=", "../y.png").has_value());
    EXPECT_EQ(read_file(folder / "y.png"), "AB");
    EXPECT_FALSE(std::filesystem::exists(m_root / "y.png"));
}

TEST_F(saving, names_that_name_no_file_fail_as_a_write) {
    chosen_folder("pics");
    const std::string expected =
        "파일 저장 실패: " + os_error_text(test::os_errors().folder_written);
    for (const char* name : {"", ".", "..", "sub/.."}) {
        const auto saved = save_to_folder(m_state, m_scripts, payload(), name);
        ASSERT_FALSE(saved.has_value()) << name;
        EXPECT_EQ(saved.error(), expected) << name;
    }
}

class clipboard : public test::services_fixture {};

TEST_F(clipboard, stores_the_picture_and_runs_the_script_on_it) {
    const std::vector<std::uint8_t> jpeg{0xFF, 0xD8, 0xFF, 0xE0};
    ASSERT_TRUE(
        copy_image_to_clipboard(m_scripts, encode_base64(jpeg.data(), jpeg.size())).has_value());
    EXPECT_EQ(read_file(clipboard_image_path()), std::string(jpeg.begin(), jpeg.end()));
    const auto recorded = records();
    ASSERT_EQ(recorded.size(), 1U);
    test::expect_started(recorded[0], "powershell",
                         {"-Command", clipboard_script(text_of(clipboard_image_path()))});
    EXPECT_EQ(clipboard_script("C:\\Temp\\O'Hara\\f.png"),
              "Add-Type -AssemblyName System.Windows.Forms; "
              "[System.Windows.Forms.Clipboard]::SetImage([System.Drawing.Image]::FromFile('"
              "C:\\Temp\\O''Hara\\f.png'))");
}

TEST_F(clipboard, empty_payload_writes_an_empty_file_and_succeeds) {
    test::scoped_env status("BRENWICK_RECORDER_EXIT", "1");
    ASSERT_TRUE(copy_image_to_clipboard(m_scripts, "data:image/png;base64,").has_value());
    EXPECT_EQ(std::filesystem::file_size(clipboard_image_path()), 0U);
}

TEST_F(clipboard, failures_carry_their_prefixes) {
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
