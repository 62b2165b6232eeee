// The commands reach the desktop only through the desktop operations: what
// each asks of them, the prefix each puts before their failure, and that
// the batch ends only when printing or showing has started. Without a
// window shell a POSIX build has no desktop and starts no program at all.
// And on POSIX the temporary files never land in a folder that another
// user could have prepared in the shared temporary folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/base64.h"
#include "host/app_state.h"
#include "host/services/clipboard_command.h"
#include "host/services/image_payload.h"
#include "host/services/print_commands.h"
#include "host/services/save_commands.h"
#include "host/services/share_command.h"
#include "host/startup_cleanup.h"
#include "test_support.h"

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace brenwick::services {
namespace {

using test::text_of;

const std::vector<std::uint8_t> k_png{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x01};

std::string png_payload() {
    return "data:image/png;base64," + encode_base64(k_png.data(), k_png.size());
}

// Records each request as one line and answers with `failure` when set.
class recording_desktop final : public shell::desktop_operations {
public:
    std::vector<std::string> calls;
    std::optional<std::string> failure;
    std::string chosen_folder;

    std::expected<void, std::string> copy_image(const std::filesystem::path& file) override {
        return record("copy " + text_of(file));
    }
    std::expected<std::string, std::string> choose_folder(const std::string& start) override {
        if (auto recorded = record("choose " + start); !recorded)
            return std::unexpected(recorded.error());
        return chosen_folder;
    }
    std::expected<void, std::string> print_pictures(
        const std::vector<std::string>& pictures) override {
        std::string line = "print";
        for (const auto& picture : pictures) line += " " + picture;
        return record(line);
    }
    std::expected<void, std::string> show_folder(const std::string& folder) override {
        return record("show " + folder);
    }
    std::expected<void, std::string> share(const std::string& url, const std::string& title,
                                           const std::string& text) override {
        return record("share " + url + "|" + title + "|" + text);
    }

private:
    std::expected<void, std::string> record(std::string line) {
        calls.push_back(std::move(line));
        if (failure)
            return std::unexpected(*failure);
        return {};
    }
};

class desktop_commands : public test::services_fixture {
protected:
    void SetUp() override {
        services_fixture::SetUp();
        m_chosen = m_root / "chosen";
        std::filesystem::create_directories(m_chosen);
        m_desktop.chosen_folder = text_of(m_chosen);
    }

    // Every command once, as the page would call it; the failure text or
    // empty on success.
    struct command {
        const char* name;
        std::function<std::expected<void, std::string>(desktop_commands&)> run;
        std::function<std::string(desktop_commands&)> expected_call;
        const char* prefix;
    };
    static std::vector<command> commands() {
        const auto as_void = [](auto result) -> std::expected<void, std::string> {
            if (!result)
                return std::unexpected(result.error());
            return {};
        };
        return {
            {"copy_image_to_clipboard",
             [](desktop_commands& t) { return copy_image_to_clipboard(*t.m_used, png_payload()); },
             [](desktop_commands&) { return "copy " + text_of(clipboard_image_path()); },
             "클립보드 복사 실패: "},
            {"save_to_folder",
             [as_void](desktop_commands& t) {
                 return as_void(save_to_folder(t.m_state, *t.m_used, png_payload(), "a.png"));
             },
             [](desktop_commands&) { return "choose " + text_of(default_save_folder()); },
             "폴더 선택 실패: "},
            {"execute_print",
             [as_void](desktop_commands& t) {
                 if (auto stored = print_borderless(t.m_state, png_payload()); !stored)
                     return as_void(stored);
                 return execute_print(t.m_state, *t.m_used);
             },
             [](desktop_commands&) { return "print " + text_of(print_folder() / "print_001.png"); },
             "PowerShell 실행 실패: "},
            {"open_print_folder",
             [](desktop_commands& t) { return open_print_folder(t.m_state, *t.m_used); },
             [](desktop_commands&) { return "show " + text_of(print_folder()); },
             "폴더 열기 실패: "},
            {"share_url",
             [](desktop_commands& t) {
                 return share_url(*t.m_used, "https://a.example/x?y=\"1\"", "제목", "줄 1\n$줄 2");
             },
             [](desktop_commands&) {
                 return std::string("share https://a.example/x?y=\"1\"|제목|줄 1\n$줄 2");
             },
             "공유 실패: "},
        };
    }

    recording_desktop m_desktop;
    // The operations the commands are given: the recording ones, unless a
    // test says otherwise.
    shell::desktop_operations* m_used = &m_desktop;
    std::filesystem::path m_chosen;
};

TEST_F(desktop_commands, each_command_asks_the_desktop_once_with_its_values) {
    for (const auto& c : commands()) {
        SCOPED_TRACE(c.name);
        m_desktop.calls.clear();
        const auto done = c.run(*this);
        EXPECT_TRUE(done.has_value()) << done.error();
        ASSERT_EQ(m_desktop.calls.size(), 1U);
        EXPECT_EQ(m_desktop.calls[0], c.expected_call(*this));
        // Ends the batch (through the recording desktop) for the next case.
        ASSERT_TRUE(open_print_folder(m_state, m_desktop).has_value());
    }
    EXPECT_TRUE(records().empty()) << "no program may be started besides the desktop";
    EXPECT_TRUE(std::filesystem::exists(m_chosen / "a.png"));
}

TEST_F(desktop_commands, a_desktop_failure_comes_back_behind_the_commands_prefix) {
    m_desktop.failure = "no display";
    for (const auto& c : commands()) {
        SCOPED_TRACE(c.name);
        const auto done = c.run(*this);
        ASSERT_FALSE(done.has_value());
        EXPECT_EQ(done.error(), std::string(c.prefix) + "no display");
    }
    EXPECT_FALSE(m_state.last_folder().has_value());
}

TEST_F(desktop_commands, a_failed_print_keeps_the_batch_and_a_cancelled_choice_saves_nothing) {
    m_desktop.failure = "no printer";
    ASSERT_TRUE(print_borderless(m_state, png_payload()).has_value());
    ASSERT_FALSE(execute_print(m_state, m_desktop).has_value());
    m_desktop.failure.reset();
    EXPECT_EQ(*print_borderless(m_state, png_payload()), text_of(print_folder() / "print_002.png"));

    m_desktop.chosen_folder.clear();
    EXPECT_EQ(save_to_folder(m_state, m_desktop, png_payload(), "b.png").error(),
              "폴더 선택이 취소되었습니다.");
    EXPECT_FALSE(m_state.last_folder().has_value());
    m_desktop.chosen_folder = text_of(m_chosen);
    ASSERT_TRUE(save_to_folder(m_state, m_desktop, png_payload(), "b.png").has_value());
    ASSERT_TRUE(save_to_folder(m_state, m_desktop, png_payload(), "c.png").has_value());
    EXPECT_EQ(m_desktop.calls.back(), "choose " + text_of(m_chosen)) << "starts in the last folder";
}

#if !defined(_WIN32)

TEST_F(desktop_commands, without_a_window_shell_there_is_no_desktop_and_no_program_starts) {
    m_used = &platform_desktop();
    for (const auto& c : commands()) {
        SCOPED_TRACE(c.name);
        const auto done = c.run(*this);
        ASSERT_FALSE(done.has_value());
        EXPECT_EQ(done.error(), std::string(c.prefix) + "no desktop session");
    }
    EXPECT_TRUE(m_desktop.calls.empty());
    EXPECT_TRUE(records().empty()) << "neither powershell nor explorer may be started";
}

// Another user's preparations in the shared temporary folder: the very
// names the program uses, as a folder of theirs or as links to a file of
// ours. None of them is used or written through; the files go to the
// user's own checked folder instead, and start-up cleanup empties that one.
TEST_F(desktop_commands, prepared_names_in_the_shared_temporary_folder_are_never_used) {
    const auto shared = m_root / "shared";
    std::filesystem::create_directories(shared);
    std::filesystem::permissions(shared,
                                 std::filesystem::perms::all | std::filesystem::perms::sticky_bit);
    const auto theirs = shared / "brenwick_print_images";
    std::filesystem::create_directories(theirs);
    std::filesystem::permissions(theirs, std::filesystem::perms::all);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    }
    const auto victim = m_root / "victim.txt";
    std::ofstream(victim) << "keep";
    std::filesystem::create_symlink(victim, shared / "brenwick_clipboard_temp.png");

    test::scoped_env tmpdir("TMPDIR", text_of(shared));
    const auto own = shared / ("brenwick-" + std::to_string(::geteuid()));
    ASSERT_EQ(print_folder(), own / "brenwick_print_images");
    EXPECT_EQ(default_cleanup_targets("net.velmora.brenwick").print_folder, print_folder());

    EXPECT_EQ(*print_borderless(m_state, png_payload()),
              text_of(own / "brenwick_print_images" / "print_001.png"));
    ASSERT_TRUE(copy_image_to_clipboard(m_desktop, png_payload()).has_value());
    EXPECT_EQ(m_desktop.calls.back(), "copy " + text_of(own / "brenwick_clipboard_temp.png"));
    EXPECT_TRUE(std::filesystem::is_empty(theirs));
    std::ifstream in(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");
    struct stat info {};
    ASSERT_EQ(::lstat(own.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700U);

    // A link planted where our own folder would go leaves no usable folder:
    // the commands fail rather than fall back to the shared one.
    std::filesystem::remove_all(own);
    std::filesystem::create_directory_symlink(theirs, own);
    EXPECT_EQ(print_borderless(m_state, png_payload()).error(),
              "임시 파일 저장 실패: " + std::string(k_no_temp_folder));
    EXPECT_EQ(execute_print(m_state, m_desktop).error(),
              "폴더 읽기 실패: " + std::string(k_no_temp_folder));
    EXPECT_TRUE(std::filesystem::is_empty(theirs));
    EXPECT_TRUE(default_cleanup_targets("net.velmora.brenwick").print_folder.empty());
}

#endif

}  // namespace
}  // namespace brenwick::services
