#include "service_state.h"

namespace brenwick::service {

update_control service_state::update() const {
    std::lock_guard lock(m_mutex);
    return m_update;
}

void service_state::set_update(update_control control) {
    std::lock_guard lock(m_mutex);
    m_update = std::move(control);
}

std::optional<document_override> service_state::override_for(const std::string& name) const {
    std::lock_guard lock(m_mutex);
    if (auto it = m_overrides.find(name); it != m_overrides.end()) {
        return it->second;
    }
    return std::nullopt;
}

void service_state::set_override(const std::string& name, document_override value) {
    std::lock_guard lock(m_mutex);
    m_overrides[name] = std::move(value);
}

void service_state::clear_override(const std::string& name) {
    std::lock_guard lock(m_mutex);
    m_overrides.erase(name);
}

std::map<std::string, std::string> service_state::tool_urls() const {
    std::lock_guard lock(m_mutex);
    return m_tool_urls;
}

void service_state::set_tool_url(const std::string& id, std::string url) {
    std::lock_guard lock(m_mutex);
    if (url.empty()) {
        m_tool_urls.erase(id);
    } else {
        m_tool_urls[id] = std::move(url);
    }
}

}  // namespace brenwick::service
