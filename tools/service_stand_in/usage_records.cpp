#include "usage_records.h"

#include <fstream>

#include "documents.h"

namespace brenwick::service {

usage_records::usage_records(std::filesystem::path log_file) : m_log_file(std::move(log_file)) {}

std::expected<nlohmann::json, std::string> usage_records::add(
    std::string_view body, std::chrono::system_clock::time_point now) {
    nlohmann::json record = nlohmann::json::parse(body, nullptr, false);
    if (record.is_discarded() || !record.is_object()) {
        return std::unexpected("body is not a JSON object");
    }
    record["receivedAt"] = rfc3339_utc(now);
    std::lock_guard lock(m_mutex);
    if (m_records.size() >= k_max_records) {
        m_records.erase(m_records.begin());
    }
    m_records.push_back(record);
    std::ofstream log(m_log_file, std::ios::app);
    log << record.dump() << '\n';
    return record;
}

nlohmann::json usage_records::all() const {
    std::lock_guard lock(m_mutex);
    return nlohmann::json(m_records);
}

void usage_records::clear() {
    std::lock_guard lock(m_mutex);
    m_records.clear();
}

}  // namespace brenwick::service
