/*
 * Keeps a small key=value file in the log folder for the length of a run, so that finding one at
 * start means the run before never reached its end. begin_run_record reads the leftover and then
 * replaces it; end_run_record deletes it. The file's write time also ties a crash dump to the run
 * that left it.
 */
#include "host/run_record.h"

#include <chrono>
#include <fstream>
#include <span>
#include <sstream>
#include <system_error>

#include "host/log_file.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/utf8_path.h"

namespace brenwick {
namespace {

constexpr const char* k_record_name = "running";

// The newest minidump in `folder` written no earlier than `since`.
std::string crash_record_since(const std::filesystem::path& folder,
                               std::filesystem::file_time_type since) {
    std::error_code ec;
    std::string newest;
    std::filesystem::file_time_type newest_time{};
    // A folder that cannot be opened gives no entries, and the result is then an empty name.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = platform::utf8_from_path(entry.path().filename());
        if (!name.starts_with("crash-") || !name.ends_with(".dmp"))
            continue;
        const auto written = entry.last_write_time(ec);
        // newest_time means nothing until a name is held, so the first candidate is measured
        // against `since` alone. On equal times the one met first stays.
        if (ec || written < since || (!newest.empty() && written <= newest_time))
            continue;
        newest = name;
        newest_time = written;
    }
    return newest;
}

std::optional<unfinished_run> read_record(const std::filesystem::path& folder) {
    const std::filesystem::path path = folder / k_record_name;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    unfinished_run run;
    std::string line;
    // A missing key leaves its field empty, so a record cut short still counts as an unfinished
    // run.
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = line.substr(0, eq);
        const std::string value = line.substr(eq + 1);
        if (key == "version")
            run.version = value;
        else if (key == "started")
            run.started = value;
        else if (key == "pid")
            run.pid = value;
    }
    // The record is written at the start of its run, so a dump older than it belongs to an earlier
    // run.
    std::error_code ec;
    const auto written = std::filesystem::last_write_time(path, ec);
    if (!ec)
        run.crash_record = crash_record_since(folder, written);
    return run;
}

}  // namespace

std::optional<unfinished_run> begin_run_record(const std::filesystem::path& folder,
                                               std::string_view version) {
    // Must come before the write below, which replaces both the content and the write time that
    // read_record relies on.
    auto previous = read_record(folder);
    std::ostringstream text;
    text << "version=" << version
         << "\nstarted=" << local_time_text(std::chrono::system_clock::now())
         << "\npid=" << platform::current_process_id() << "\n";
    const std::string bytes = text.str();
    (void)platform::write_file(
        folder / k_record_name,
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    return previous;
}

void end_run_record(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::remove(folder / k_record_name, ec);
}

std::string unfinished_run_line(const unfinished_run& run) {
    std::string line = "이전 실행이 정상적으로 끝나지 않았습니다: 버전 " +
                       (run.version.empty() ? std::string("?") : run.version) + ", 시작 " +
                       (run.started.empty() ? std::string("?") : run.started);
    if (!run.pid.empty())
        line += ", 프로세스 " + run.pid;
    if (!run.crash_record.empty())
        line += ", 충돌 기록 " + run.crash_record;
    return line;
}

}  // namespace brenwick
