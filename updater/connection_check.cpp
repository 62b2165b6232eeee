#include "updater/connection_check.h"

#include <thread>

namespace brenwick::updater {

connection_check check_connection(const std::string& url, http_options options,
                                  std::chrono::milliseconds limit) {
    connection_check check;
    check.url = url;
    options.timeout = limit;
    options.idle_limit = limit;
    options.report = &check.report;
    const auto started = std::chrono::steady_clock::now();
    // The head says all a diagnosis needs; the body is never read.
    auto head = http_get(
        url, options, [](const http_head&) { return false; },
        [](std::span<const std::uint8_t>) { return false; });
    check.took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    if (head) {
        check.status = head->status;
        check.reason = status_text(*head);
    } else {
        check.failure = head.error();
        check.timed_out = check.took >= limit;
    }
    return check;
}

connection_diagnosis run_connection_checks(const std::vector<std::string>& urls,
                                           const std::string& extra_ca_file,
                                           std::chrono::milliseconds limit) {
    connection_diagnosis diagnosis;
    diagnosis.checks.resize(urls.size());
    http_options options;
    options.extra_ca_file = extra_ca_file;
    // Plain threads, joined here: std::jthread is not in every standard
    // library the updater is built with (libc++ 16 of the fuzz build).
    std::vector<std::thread> running;
    for (std::size_t i = 0; i < urls.size(); ++i) {
        running.emplace_back(
            [&, i] { diagnosis.checks[i] = check_connection(urls[i], options, limit); });
    }
    for (auto& thread : running) thread.join();
    diagnosis.proxy = describe_system_proxy();
    return diagnosis;
}

}  // namespace brenwick::updater
