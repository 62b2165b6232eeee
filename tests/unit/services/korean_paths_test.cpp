// Korean folder names, the everyday case for the program's users: a
// temporary folder and a chosen folder named in Korean reach the stored
// paths, the scripts' arguments and (on Windows) the children's command
// lines unchanged, never through a narrow code page.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "host/app_state.h"
#include "host/services/clipboard_command.h"
#include "host/services/image_payload.h"
#include "host/services/print_commands.h"
#include "host/services/save_commands.h"
#include "test_support.h"

namespace brenwick::services {
namespace {

using test::text_of;

const std::string k_png_payload = "data:image/png;base64,iVBORw0KGgoAAQ==";

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class korean_folders : public test::services_fixture {};

TEST_F(korean_folders, round_trip_through_print_clipboard_and_save_into_the_scripts) {
    const auto temp = m_root / platform::path_from_utf8("임시 폴더 ①");
    std::filesystem::create_directories(temp);
    const auto tmp = temp_folder_at(temp);

    const auto stored = print_borderless(m_state, k_png_payload);
    ASSERT_TRUE(stored.has_value()) << stored.error();
    const std::string picture = text_of(temp / "brenwick_print_images" / "print_001.png");
    EXPECT_EQ(*stored, picture);
    EXPECT_EQ(read_file(temp / "brenwick_print_images" / "print_001.png").size(), 10U);
    ASSERT_TRUE(execute_print(m_state, m_scripts).has_value());
    // The wizard starts detached; its record comes first before anything else starts.
    ASSERT_EQ(wait_for_records(1).size(), 1U);
    ASSERT_TRUE(copy_image_to_clipboard(m_scripts, k_png_payload).has_value());
    EXPECT_EQ(read_file(temp / "brenwick_clipboard_temp.png").size(), 10U);

    const auto chosen = m_root / platform::path_from_utf8("사진 폴더");
    std::filesystem::create_directories(chosen);
    test::scoped_env answer("BRENWICK_RECORDER_STDOUT", text_of(chosen) + "\r\n");
    const auto saved = save_to_folder(m_state, m_scripts, k_png_payload, "우리 반.png");
    ASSERT_TRUE(saved.has_value()) << saved.error();
    EXPECT_EQ(*saved, text_of(chosen / platform::path_from_utf8("우리 반.png")));
    EXPECT_EQ(read_file(chosen / platform::path_from_utf8("우리 반.png")).size(), 10U);
    EXPECT_EQ(m_state.last_folder(), text_of(chosen));
    ASSERT_TRUE(save_to_folder(m_state, m_scripts, k_png_payload, "b.png").has_value());

    const auto recorded = wait_for_records(4);
    ASSERT_EQ(recorded.size(), 4U);
    test::expect_started(recorded[0], "powershell",
                         {"-ExecutionPolicy", "Bypass", "-WindowStyle", "Hidden", "-Command",
                          "$v = New-Object -ComObject WIA.Vector; $v.Add('" + picture +
                              "'); $dialog = New-Object -ComObject WIA.CommonDialog; "
                              "$dialog.ShowPhotoPrintingWizard($v)"});
    test::expect_started(
        recorded[1], "powershell",
        {"-Command", clipboard_script(text_of(temp / "brenwick_clipboard_temp.png"))});
    test::expect_started(recorded[2], "powershell",
                         {"-Command", folder_dialog_script(text_of(default_save_folder()))});
    test::expect_started(recorded[3], "powershell",
                         {"-Command", folder_dialog_script(text_of(chosen))});
    EXPECT_NE(recorded[3]["args"][1].get<std::string>().find("'" + text_of(chosen) + "'"),
              std::string::npos);
}

}  // namespace
}  // namespace brenwick::services
