// Usage records posted by the launcher, kept in memory for tests and
// appended to a log file as JSON lines.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace brenwick::service {

class usage_records {
public:
    // Records are appended to `log_file`; a failed append is ignored.
    explicit usage_records(std::filesystem::path log_file);

    // Parses `body` as a JSON object, stamps it with `receivedAt` and keeps
    // it. Fails with a short reason when the body is not a JSON object.
    std::expected<nlohmann::json, std::string> add(std::string_view body,
                                                   std::chrono::system_clock::time_point now);

    // Every kept record, oldest first.
    nlohmann::json all() const;

    // Forgets the kept records (the log file stays).
    void clear();

private:
    // The oldest records are dropped beyond this, so a looping client cannot
    // exhaust memory.
    static constexpr std::size_t k_max_records = 10000;

    std::filesystem::path m_log_file;
    mutable std::mutex m_mutex;
    std::vector<nlohmann::json> m_records;
};

}  // namespace brenwick::service
