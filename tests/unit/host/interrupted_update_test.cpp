// An update the installer left half done, found at the next start: carried
// forward or back to its end from whatever point it stopped at, so that the
// folder holds one build's files, never two.
#include "host/interrupted_update.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>

#include "fresh_folder.h"

namespace brenwick {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Where each of the installation's files is when the installer stopped:
// its old version in place (or in .update/old), its new one in .update/new
// (or in place).
enum class at { not_begun, set_aside, swapped };

struct repair_case {
    const char* what;
    const char* state;  // nullptr: no state file
    std::map<std::string, at> files;
    update_repair::outcome done;
    bool program_replaced;
    const char* expected;  // "old" or "new": every file's content afterwards
};

constexpr const char* k_program = "brenwick.exe";

TEST(interrupted_update, is_carried_to_its_end_forward_or_back) {
    const repair_case cases[] = {
        {"new files still being written",
         nullptr,
         {{k_program, at::not_begun}, {"brenwick-updater.dll", at::not_begun}},
         update_repair::outcome::cleared,
         false,
         "old"},
        {"all written, no file swapped yet",
         "swap",
         {{k_program, at::not_begun}, {"brenwick-updater.dll", at::not_begun}},
         update_repair::outcome::finished,
         true,
         "new"},
        {"stopped between the two moves of one file",
         "swap",
         {{"brenwick-updater.dll", at::swapped},
          {"brenwick-shell-webview2.dll", at::set_aside},
          {k_program, at::not_begun}},
         update_repair::outcome::finished,
         true,
         "new"},
        {"every file swapped, the folder not yet removed",
         "swap",
         {{k_program, at::swapped}, {"brenwick-updater.dll", at::swapped}},
         update_repair::outcome::finished,
         false,
         "new"},
        {"stopped while undoing a swap",
         "rollback",
         {{"brenwick-updater.dll", at::swapped},
          {k_program, at::set_aside},
          {"brenwick.ico", at::not_begun}},
         update_repair::outcome::undone,
         true,
         "old"},
        {"undone up to the last file",
         "rollback",
         {{"brenwick-updater.dll", at::not_begun}, {k_program, at::not_begun}},
         update_repair::outcome::undone,
         false,
         "old"},
    };
    for (const repair_case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = test::fresh_temp_folder("brenwick-repair");
        const fs::path update = folder / ".update";
        // Undoing a swap starts from the same three places of a file.
        for (const auto& [name, where] : c.files) {
            switch (where) {
                case at::not_begun:
                    write(folder / name, "old " + name);
                    write(update / "new" / name, "new " + name);
                    break;
                case at::set_aside:
                    write(update / "old" / name, "old " + name);
                    write(update / "new" / name, "new " + name);
                    break;
                case at::swapped:
                    write(update / "old" / name, "old " + name);
                    write(folder / name, "new " + name);
                    break;
            }
        }
        if (c.state)
            write(update / "state", std::string(c.state) + "\r\n");

        const update_repair repair = repair_interrupted_update(folder, k_program);
        EXPECT_EQ(repair.done, c.done);
        EXPECT_EQ(repair.program_replaced, c.program_replaced);
        EXPECT_TRUE(repair.failures.empty());
        for (const auto& [name, where] : c.files)
            EXPECT_EQ(read(folder / name), std::string(c.expected) + " " + name) << name;
        EXPECT_FALSE(fs::exists(update));
        fs::remove_all(folder);
    }
}

// A state that says neither way may stand beside the only copy of the old
// files: nothing moves, nothing goes, and the reason is told. Without a
// state, the update was never recorded or was done: its folder goes.
struct unreadable_case {
    const char* what;
    std::optional<std::string> state;  // nullopt: no state file
    bool state_is_a_folder;
    bool files_set_aside;
    update_repair::outcome done;
    const char* told;  // part of the reason, when kept
};

TEST(interrupted_update, keeps_both_folders_when_the_state_says_neither_way) {
    using outcome = update_repair::outcome;
    const unreadable_case cases[] = {
        {"missing, nothing set aside", std::nullopt, false, false, outcome::cleared, nullptr},
        {"missing, files set aside by an update done", std::nullopt, false, true, outcome::cleared,
         nullptr},
        {"empty", "", false, true, outcome::kept, "empty"},
        {"only a line end", "\r\n", false, true, outcome::kept, "empty"},
        {"cut short", "sw", false, true, outcome::kept, "holds \"sw\""},
        {"cut short, nothing set aside", "rollb", false, false, outcome::kept, "holds \"rollb\""},
        {"another word", "SWAP", false, true, outcome::kept, "holds \"SWAP\""},
        {"garbage", std::string("\0\xff\x01swap", 7), false, true, outcome::kept, "holds"},
        {"not a file", std::nullopt, true, true, outcome::kept, "not a readable file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = test::fresh_temp_folder("brenwick-repair");
        const fs::path update = folder / ".update";
        write(folder / "brenwick-updater.dll", "new brenwick-updater.dll");
        write(folder / k_program, "old brenwick.exe");
        write(update / "new" / k_program, "new brenwick.exe");
        fs::create_directories(update / "old");
        if (c.files_set_aside)
            write(update / "old" / "brenwick-updater.dll", "old brenwick-updater.dll");
        if (c.state)
            write(update / "state", *c.state);
        if (c.state_is_a_folder)
            fs::create_directories(update / "state");

        const update_repair repair = repair_interrupted_update(folder, k_program);
        EXPECT_EQ(repair.done, c.done);
        EXPECT_FALSE(repair.program_replaced);
        EXPECT_EQ(read(folder / k_program), "old brenwick.exe");
        if (c.done == outcome::cleared) {
            EXPECT_TRUE(repair.failures.empty());
            EXPECT_FALSE(fs::exists(update));
        } else {
            ASSERT_EQ(repair.failures.size(), 1u);
            EXPECT_NE(repair.failures[0].find(c.told), std::string::npos) << repair.failures[0];
            EXPECT_EQ(read(update / "new" / k_program), "new brenwick.exe");
            EXPECT_EQ(fs::exists(update / "old" / "brenwick-updater.dll"), c.files_set_aside);
            EXPECT_TRUE(c.state_is_a_folder || !c.state || fs::exists(update / "state"));
        }
        fs::remove_all(folder);
    }
}

TEST(interrupted_update, leaves_a_folder_without_an_update_alone_and_keeps_one_it_cannot_finish) {
    const fs::path folder = test::fresh_temp_folder("brenwick-repair");
    write(folder / k_program, "old");
    const update_repair untouched = repair_interrupted_update(folder, k_program);
    EXPECT_EQ(untouched.done, update_repair::outcome::nothing);
    EXPECT_EQ(read(folder / k_program), "old");

    // A file where the folder for the old files must go: nothing can be
    // set aside, the failure is told, and the update stays for next time.
    write(folder / ".update" / "state", "swap");
    write(folder / ".update" / "new" / k_program, "new");
    write(folder / ".update" / "old", "in the way");
    const update_repair stuck = repair_interrupted_update(folder, k_program);
    EXPECT_FALSE(stuck.failures.empty());
    EXPECT_FALSE(stuck.program_replaced);
    EXPECT_EQ(read(folder / k_program), "old");
    EXPECT_TRUE(fs::exists(folder / ".update" / "state"));
    fs::remove_all(folder);
}

}  // namespace
}  // namespace brenwick
