// An update that the Windows installer could not finish is finished or
// undone at the next start, before any module of the program is loaded.
//
// The installer writes the new files into <folder>\.update\new, and only
// when all of them are there writes "swap" into <folder>\.update\state and
// swaps the files one by one: the old one moves to .update\old, the new one
// takes its place. When it cannot (a file held open by another program,
// after its retries) it writes "rollback" and moves the old files back.
// Either way it removes .update at the end. A machine that goes off, or an
// installer that is killed, in the middle of that leaves the state behind,
// and with it a folder of files from two builds; this carries the swap or
// the rollback to its end, so that the program always runs whole, new or
// old. Without a state the new files were never complete: they go, and the
// old installation stands (or the update was done and only its folder was
// left: the state goes first). The installer writes the state whole (a new
// file, flushed, renamed over the old one), so a state that cannot be read
// (empty, cut short, another text, not a file) says neither way: the files
// set aside may be the only copy of the old ones, so both folders stay for
// a reinstallation, and the reason is told.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace brenwick {

struct update_repair {
    enum class outcome { nothing, finished, undone, cleared, kept } done = outcome::nothing;
    // The program's own file was replaced: the process runs the other
    // build's copy and must start the one now in place instead.
    bool program_replaced = false;
    // What could not be moved (the folder and its state stay for the next
    // start to try again), or why the update was kept.
    std::vector<std::string> failures;
    // The folder could not be removed once done (on Windows the old
    // program file while this process still runs from it): a later start
    // removes it.
    std::optional<std::string> left_behind;
};

update_repair repair_interrupted_update(const std::filesystem::path& install_folder,
                                        const std::filesystem::path& program_file_name);

}  // namespace brenwick
