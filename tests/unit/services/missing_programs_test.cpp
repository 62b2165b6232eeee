// Without PowerShell or the file manager on the search path (a POSIX case
// only: Windows always has both), every command that needs one fails behind
// its own prefix with the launch's "program not found", and a failed print
// or folder opening keeps the batch it was asked for.
#include <gtest/gtest.h>

#include <expected>
#include <functional>
#include <string>

#include "host/services/clipboard_command.h"
#include "host/services/image_payload.h"
#include "host/services/print_commands.h"
#include "host/services/save_commands.h"
#include "host/services/share_command.h"
#include "test_support.h"

namespace brenwick::services {
namespace {

using outcome = std::expected<void, std::string>;

template <typename T>
outcome as_outcome(const std::expected<T, std::string>& result) {
    if (!result)
        return std::unexpected(result.error());
    return {};
}

struct missing_case {
    const char* command;
    std::function<outcome()> run;
    const char* expected;
};

class missing_programs : public test::services_fixture {};

TEST_F(missing_programs, each_command_fails_behind_its_prefix_and_the_batch_stays) {
    SKIP_WHERE_WINDOWS_HAS_IT();
    const std::string payload = "data:image/png;base64,QUJD";
    ASSERT_TRUE(print_borderless(m_state, payload).has_value());
    hide_programs();
    const missing_case cases[] = {
        {"execute_print", [&] { return execute_print(m_state, m_scripts); },
         "PowerShell 실행 실패: program not found"},
        {"open_print_folder", [&] { return open_print_folder(m_state, m_scripts); },
         "폴더 열기 실패: program not found"},
        {"save_to_folder",
         [&] { return as_outcome(save_to_folder(m_state, m_scripts, payload, "a.png")); },
         "폴더 선택 실패: program not found"},
        {"copy_image_to_clipboard", [&] { return copy_image_to_clipboard(m_scripts, "QUJD"); },
         "클립보드 복사 실패: program not found"},
        {"share_url", [&] { return share_url(m_scripts, "u", "t", "x"); },
         "공유 실패: program not found"},
    };
    for (const auto& c : cases) {
        const auto done = c.run();
        ASSERT_FALSE(done.has_value()) << c.command;
        EXPECT_EQ(done.error(), c.expected) << c.command;
    }
    EXPECT_FALSE(m_state.last_folder().has_value());
    EXPECT_EQ(*print_borderless(m_state, payload), test::text_of(print_folder() / "print_002.jpg"));
    EXPECT_TRUE(records().empty());
}

}  // namespace
}  // namespace brenwick::services
