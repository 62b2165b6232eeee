#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "common/base64.h"
#include "common/os_error.h"
#include "host/app_state.h"
#include "host/dispatcher.h"
#include "host/services/image_payload.h"
#include "host/services/print_commands.h"
#include "test_support.h"

namespace brenwick::services {
namespace {

const std::vector<std::uint8_t> k_png{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x01};
const std::vector<std::uint8_t> k_jpeg{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10};

std::string png_payload() {
    return "data:image/png;base64," + encode_base64(k_png.data(), k_png.size());
}
std::string jpeg_payload() {
    return "data:image/jpeg;base64," + encode_base64(k_jpeg.data(), k_jpeg.size());
}

using test::text_of;

// The arguments of the photo-printing wizard's start around its script.
std::vector<std::string> wizard_arguments(const std::string& script) {
    return {"-ExecutionPolicy", "Bypass", "-WindowStyle", "Hidden", "-Command", script};
}

// A path as a log line shows it: quoted, each backslash doubled (for paths
// without quotes or control characters).
std::string logged(const std::string& path) {
    std::string out = "\"";
    for (const char c : path) {
        out += c == '\\' ? std::string("\\\\") : std::string(1, c);
    }
    return out + "\"";
}

TEST(print_file_name, pads_to_three_digits_and_grows_beyond) {
    const std::pair<std::uint32_t, std::string> cases[] = {
        {1, "print_001.png"},     {42, "print_042.png"},      {999, "print_999.png"},
        {1000, "print_1000.png"}, {12345, "print_12345.png"},
    };
    for (const auto& [number, expected] : cases) {
        EXPECT_EQ(print_file_name(number, "png"), expected);
    }
    EXPECT_EQ(print_file_name(7, "jpg"), "print_007.jpg");
}

TEST(image_extension, png_needs_the_signature_and_one_more_byte) {
    const std::vector<std::uint8_t> signature_only(k_png.begin(), k_png.begin() + 8);
    const std::vector<std::uint8_t> nine(k_png.begin(), k_png.begin() + 9);
    const std::pair<std::vector<std::uint8_t>, std::string_view> cases[] = {
        {k_png, "png"},  {nine, "png"}, {signature_only, "jpg"},
        {k_jpeg, "jpg"}, {{}, "jpg"},   {{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}, "jpg"},
    };
    for (const auto& [bytes, expected] : cases) {
        EXPECT_EQ(image_extension(bytes), expected);
    }
}

class printing : public test::services_fixture {
protected:
    std::set<std::string> folder_names() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(print_folder())) {
            names.insert(text_of(entry.path().filename()));
        }
        return names;
    }
};

TEST_F(printing, batch_is_stored_printed_and_replaced_by_the_next_one) {
    std::filesystem::create_directories(print_folder());
    std::ofstream(print_folder() / "print_001.png") << "old batch";
    std::ofstream(print_folder() / "print_009.jpg") << "old batch";

    const auto first = print_borderless(m_state, png_payload());
    ASSERT_TRUE(first.has_value()) << first.error();
    EXPECT_EQ(*first, text_of(print_folder() / "print_001.png"));
    ASSERT_TRUE(print_borderless(m_state, jpeg_payload()).has_value());
    ASSERT_TRUE(print_borderless(m_state, "").has_value());
    EXPECT_EQ(folder_names(),
              (std::set<std::string>{"print_001.png", "print_002.jpg", "print_003.jpg"}));

    ASSERT_TRUE(execute_print(m_state, m_scripts).has_value());
    const auto recorded = wait_for_records(1);
    ASSERT_EQ(recorded.size(), 1U);
    const auto& args = recorded[0]["args"];
    ASSERT_EQ(args.size(), 6U);
    const std::string script = args[5];
    test::expect_started(recorded[0], "powershell", wizard_arguments(script));
    EXPECT_TRUE(script.starts_with("$v = New-Object -ComObject WIA.Vector; $v.Add('"));
    EXPECT_TRUE(
        script.ends_with("'); $dialog = New-Object -ComObject WIA.CommonDialog; "
                         "$dialog.ShowPhotoPrintingWizard($v)"));
    for (const char* name : {"print_001.png", "print_002.jpg", "print_003.jpg"}) {
        EXPECT_NE(script.find("$v.Add('" + text_of(print_folder() / name) + "')"),
                  std::string::npos)
            << name;
    }

    const auto next = print_borderless(m_state, png_payload());
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(folder_names(), std::set<std::string>{"print_001.png"});
}

TEST_F(printing, script_for_two_pictures_is_exact_and_escapes_apostrophes) {
    const auto tmp = temp_folder_at(m_root / "it's");
    std::filesystem::create_directories(m_root / "it's");
    ASSERT_TRUE(print_borderless(m_state, png_payload()).has_value());
    ASSERT_TRUE(print_borderless(m_state, png_payload()).has_value());
    ASSERT_TRUE(execute_print(m_state, m_scripts).has_value());
    const auto recorded = wait_for_records(1);
    ASSERT_EQ(recorded.size(), 1U);
    const std::string separator(1, static_cast<char>(std::filesystem::path::preferred_separator));
    const std::string folder =
        text_of(m_root) + separator + "it''s" + separator + "brenwick_print_images" + separator;
    const std::string a = "$v.Add('" + folder + "print_001.png')";
    const std::string b = "$v.Add('" + folder + "print_002.png')";
    const std::string tail =
        "; $dialog = New-Object -ComObject WIA.CommonDialog; $dialog.ShowPhotoPrintingWizard($v)";
    const std::string script = recorded[0]["args"][5];
    EXPECT_TRUE(script == "$v = New-Object -ComObject WIA.Vector; " + a + "; " + b + tail ||
                script == "$v = New-Object -ComObject WIA.Vector; " + b + "; " + a + tail)
        << script;
    test::expect_started(recorded[0], "powershell", wizard_arguments(script));
}

TEST_F(printing, log_lines_are_exact) {
    testing::internal::CaptureStdout();
    const auto stored = print_borderless(m_state, png_payload());
    ASSERT_TRUE(print_borderless(m_state, "QQ").error().starts_with("Base64"));
    ASSERT_TRUE(execute_print(m_state, m_scripts).has_value());
    ASSERT_TRUE(open_print_folder(m_state, m_scripts).has_value());
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(out,
              "🖨️ print_borderless 호출됨\n"
              "🖨️ 이미지 크기: 10 bytes\n"
              "🖨️ 임시 파일 저장: " +
                  logged(*stored) +
                  "\n"
                  "🖨️ print_borderless 호출됨\n"
                  "🖨️ 인쇄할 파일 1개\n"
                  "🖨️ PowerShell 스크립트 실행\n"
                  "🖨️ 인쇄 폴더 열기: " +
                  logged(text_of(print_folder())) + "\n");
}

TEST_F(printing, decoding_failure_uses_no_number) {
    ASSERT_TRUE(print_borderless(m_state, png_payload()).has_value());
    const auto bad = print_borderless(m_state, "data:image/webp;base64,QUJD");
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error(), "Base64 디코딩 실패: Invalid byte 58, offset 4.");
    EXPECT_EQ(*print_borderless(m_state, png_payload()), text_of(print_folder() / "print_002.png"));
}

TEST_F(printing, execute_print_needs_a_folder_with_lower_case_pictures) {
    const auto missing = execute_print(m_state, m_scripts);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(),
              "폴더 읽기 실패: " + os_error_text(test::os_errors().missing_folder));

    std::filesystem::create_directories(print_folder());
    for (const char* name : {"A.PNG", "b.JPG", ".png", "notes.txt", "jpg"}) {
        std::ofstream(print_folder() / name) << "x";
    }
    EXPECT_EQ(execute_print(m_state, m_scripts).error(), "인쇄할 이미지가 없습니다.");
    EXPECT_TRUE(records().empty());
}

TEST_F(printing, open_print_folder_shows_the_path_and_ends_the_batch) {
    EXPECT_FALSE(std::filesystem::exists(print_folder())) << "opening must not create it";
    ASSERT_TRUE(print_borderless(m_state, png_payload()).has_value());
    ASSERT_TRUE(open_print_folder(m_state, m_scripts).has_value());
    const auto recorded = wait_for_records(1);
    ASSERT_EQ(recorded.size(), 1U);
    test::expect_started(recorded[0], "explorer", {text_of(print_folder())});
    ASSERT_TRUE(print_borderless(m_state, jpeg_payload()).has_value());
    EXPECT_EQ(folder_names(), std::set<std::string>{"print_001.jpg"});
}

TEST_F(printing, overlapping_calls_get_distinct_numbers_and_lose_nothing) {
    dispatcher d(m_state);
    d.attach_desktop(m_scripts);
    constexpr int k_calls = 100;
    std::vector<std::future<bridge::result>> answers;
    for (int i = 0; i < k_calls; ++i) {
        auto promise = std::make_shared<std::promise<bridge::result>>();
        answers.push_back(promise->get_future());
        ASSERT_TRUE(d.handle({"print_borderless",
                              {{"imageData", png_payload()}},
                              "main",
                              [promise](bridge::result r) { promise->set_value(std::move(r)); }}));
    }
    std::set<std::string> paths;
    for (auto& answer : answers) {
        const auto result = answer.get();
        ASSERT_TRUE(result.has_value()) << result.error();
        paths.insert(result->get<std::string>());
    }
    std::set<std::string> expected;
    for (std::uint32_t n = 1; n <= k_calls; ++n) {
        expected.insert(print_file_name(n, "png"));
    }
    EXPECT_EQ(paths.size(), static_cast<std::size_t>(k_calls));
    EXPECT_EQ(folder_names(), expected);

    ASSERT_TRUE(execute_print(m_state, m_scripts).has_value());
    ASSERT_TRUE(print_borderless(m_state, jpeg_payload()).has_value());
    EXPECT_EQ(folder_names(), std::set<std::string>{"print_001.jpg"});
}

}  // namespace
}  // namespace brenwick::services
