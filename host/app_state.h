// The one object of shared mutable state that host commands reach.
#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace brenwick {

// Holds the folder last chosen in the save dialog, in memory only. Its lock
// is held only while the value is copied or replaced.
class app_state {
public:
    // A copy of the last folder; empty until a save dialog is confirmed.
    std::optional<std::string> last_folder() const;

    // Replaces the last folder.
    void set_last_folder(std::string folder);

private:
    mutable std::mutex m_mutex;
    std::optional<std::string> m_last_folder;
};

}  // namespace brenwick
