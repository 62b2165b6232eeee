#include "host/app_state.h"

#include <utility>

namespace brenwick {

std::expected<std::string, std::string> print_batch::store_next(const store_function& store) {
    const std::lock_guard lock(m_mutex);
    ++m_stored;
    return store(m_stored);
}

void print_batch::end() {
    const std::lock_guard lock(m_mutex);
    m_stored = 0;
}

std::optional<std::string> app_state::last_folder() const {
    const std::lock_guard lock(m_mutex);
    return m_last_folder;
}

void app_state::set_last_folder(std::string folder) {
    const std::lock_guard lock(m_mutex);
    m_last_folder = std::move(folder);
}

}  // namespace brenwick
