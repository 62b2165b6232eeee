// An update the installer left half done, found at the next start: carried
// forward or back to its end from whatever point it stopped at, so that the
// folder holds one build's files, never two.
#include "host/interrupted_update.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>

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
