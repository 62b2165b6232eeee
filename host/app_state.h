// The shared mutable state that host commands reach: the folder last chosen
// in the save dialog and the print batch. One object per running program,
// handed to the commands that use it.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace brenwick {

// The pictures stored for printing since the print folder was last emptied
// for a new batch. Its count changes only under its lock, which also
// orders the numbering, the emptying of the folder and the writing of
// overlapping calls: the call that starts a batch can never remove a
// picture that a later call of the same batch has already written.
class print_batch {
public:
    using store_function =
        std::function<std::expected<std::string, std::string>(std::uint32_t number)>;

    // Runs `store` under the batch's lock with the next picture's number (1
    // for the first of a new batch) and answers what it answers. The number
    // is taken even when `store` fails, so no later picture reuses it.
    std::expected<std::string, std::string> store_next(const store_function& store);

    // Ends the batch: the next picture stored is the first of a new one.
    void end();

private:
    std::mutex m_mutex;
    std::uint32_t m_stored = 0;
};

// Holds the folder last chosen in the save dialog, in memory only, and the
// print batch. The last folder's lock is held only while the value is
// copied or replaced.
class app_state {
public:
    // A copy of the last folder; empty until a save dialog is confirmed.
    std::optional<std::string> last_folder() const;

    // Replaces the last folder.
    void set_last_folder(std::string folder);

    // The print batch the printing commands share.
    print_batch& batch() { return m_batch; }

private:
    mutable std::mutex m_mutex;
    std::optional<std::string> m_last_folder;
    print_batch m_batch;
};

}  // namespace brenwick
