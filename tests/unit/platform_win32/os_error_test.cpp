// OS error texts on Windows: the system's message for a Windows error code,
// the C runtime's for an errno value, always with the number.
#include "common/os_error.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace brenwick {
namespace {

TEST(os_error_text, windows_codes_get_the_system_message_trimmed_and_numbered) {
    for (const int code : {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION}) {
        const std::string text = os_error_text(code);
        const std::string suffix = " (os error " + std::to_string(code) + ")";
        ASSERT_TRUE(text.ends_with(suffix)) << text;
        const std::string message = text.substr(0, text.size() - suffix.size());
        EXPECT_FALSE(message.empty()) << code;
        EXPECT_EQ(message.find_first_of("\r\n"), std::string::npos) << text;
        EXPECT_NE(message.back(), ' ') << text;
        EXPECT_NE(message, "Unknown error") << text;
    }
}

TEST(os_error_text, a_code_without_a_message_still_names_its_number) {
    EXPECT_EQ(os_error_text(0x7FFFFFF0), "Unknown error (os error 2147483632)");
}

TEST(os_error_text, error_codes_are_read_by_their_category) {
    // errno 13 (EACCES) and Windows error 13 (ERROR_INVALID_DATA) differ.
    const auto runtime = os_error_text(std::error_code(EACCES, std::generic_category()));
    const auto system = os_error_text(std::error_code(13, std::system_category()));
    EXPECT_EQ(system, os_error_text(13));
    EXPECT_NE(runtime, system);
    EXPECT_EQ(runtime, std::string(std::strerror(EACCES)) + " (os error 13)");
}

TEST(os_error_text, the_last_error_is_the_threads_windows_error) {
    ::SetLastError(ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(last_os_error_text(), os_error_text(ERROR_PATH_NOT_FOUND));
}

}  // namespace
}  // namespace brenwick
