#include "host/app_state.h"

#include <utility>

namespace brenwick {

std::optional<std::string> app_state::last_folder() const {
    const std::lock_guard lock(m_mutex);
    return m_last_folder;
}

void app_state::set_last_folder(std::string folder) {
    const std::lock_guard lock(m_mutex);
    m_last_folder = std::move(folder);
}

}  // namespace brenwick
