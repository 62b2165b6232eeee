// 100,000 host log lines written from 4 threads at once (a login-link line
// among them, which the file masks), with the log file off (standard output
// only, here /dev/null) and on. Prints each side's median over several
// runs, the slowest single call with the file on, the file's size, and as
// its last line:
//   log file: on <ms> ms vs off <ms> ms = <ratio>x (<ns> ns a line more)
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/log.h"
#include "host/log_file.h"

namespace {

using clock_type = std::chrono::steady_clock;
constexpr int k_runs = 5;
constexpr int k_threads = 4;
constexpr int k_lines = 100'000;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct run_result {
    double total_ms = 0;
    double slowest_call_us = 0;
};

run_result write_lines() {
    std::atomic<long long> slowest_ns{0};
    const auto start = clock_type::now();
    {
        std::vector<std::jthread> writers;
        for (int t = 0; t < k_threads; ++t) {
            writers.emplace_back([t, &slowest_ns] {
                long long slowest = 0;
                for (int i = 0; i < k_lines / k_threads; ++i) {
                    const std::string line =
                        i % 100 == 0 ? "딥링크 발견: quillo://login?memNo=" + std::to_string(i) +
                                           "&memName=홍길동"
                                     : "🖨️ 임시 파일 저장: "
                                       "\"/home/teacher/.cache/brenwick/print/" +
                                           std::to_string(t) + "-" + std::to_string(i) + ".jpg\"";
                    const auto before = clock_type::now();
                    brenwick::log_line(line);
                    slowest = std::max<long long>(
                        slowest, std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     clock_type::now() - before)
                                     .count());
                }
                long long seen = slowest_ns.load();
                while (seen < slowest && !slowest_ns.compare_exchange_weak(seen, slowest)) {
                }
            });
        }
    }
    run_result r;
    r.total_ms = std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
    r.slowest_call_us = static_cast<double>(slowest_ns.load()) / 1000.0;
    return r;
}

// The same lines with the log file on, in a fresh `folder`; nothing when
// the file cannot start.
std::optional<run_result> write_lines_to_file(const std::filesystem::path& folder) {
    std::filesystem::remove_all(folder);
    brenwick::log_file_options options;
    options.folder = folder;
    options.masked_schemes = {"quillo"};
    // Large enough that this run's lines stay in one file.
    options.max_file_size = 64 * 1024 * 1024;
    if (!brenwick::start_log_file(options))
        return std::nullopt;
    const auto measured = write_lines();
    brenwick::stop_log_file();
    return measured;
}

}  // namespace

int main() {
    // The lines' standard output goes nowhere; the results to the real one.
    const int results = ::dup(STDOUT_FILENO);
    const int null_fd = ::open("/dev/null", O_WRONLY);
    ::dup2(null_fd, STDOUT_FILENO);
    FILE* out = ::fdopen(results, "w");

    const auto folder = std::filesystem::temp_directory_path() /
                        ("brenwick-log-bench-" + std::to_string(::getpid()));
    std::vector<double> off;
    std::vector<double> on;
    double slowest_off = 0;
    double slowest_on = 0;
    std::uintmax_t bytes = 0;
    for (int run = 0; run < k_runs; ++run) {
        // Which goes first alternates, so neither always meets a machine
        // the other left busy (or a page cache it warmed).
        for (int side = 0; side < 2; ++side) {
            if ((side == 0) == (run % 2 == 0)) {
                const auto without = write_lines();
                off.push_back(without.total_ms);
                slowest_off = std::max(slowest_off, without.slowest_call_us);
                continue;
            }
            const auto measured = write_lines_to_file(folder);
            if (!measured) {
                std::fprintf(out, "cannot start the log file in %s\n", folder.c_str());
                return 1;
            }
            on.push_back(measured->total_ms);
            slowest_on = std::max(slowest_on, measured->slowest_call_us);
            bytes = std::filesystem::file_size(folder / "brenwick.log");
        }
    }
    std::filesystem::remove_all(folder);

    const double m_off = median(off);
    const double m_on = median(on);
    std::fprintf(out, "%d lines from %d threads, %d runs each\n", k_lines, k_threads, k_runs);
    std::fprintf(out, "file off: %.1f ms median, slowest single call %.0f us\n", m_off,
                 slowest_off);
    std::fprintf(out, "file on:  %.1f ms median, %.1f MiB written, slowest single call %.0f us\n",
                 m_on, static_cast<double>(bytes) / (1024.0 * 1024.0), slowest_on);
    std::fprintf(out, "log file: on %.1f ms vs off %.1f ms = %.2fx (%.0f ns a line more)\n", m_on,
                 m_off, m_on / m_off, (m_on - m_off) * 1e6 / k_lines);
    return 0;
}
