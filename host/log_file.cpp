#include "host/log_file.h"

#include <spdlog/details/os.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <system_error>
#include <type_traits>
#include <utility>

#include "platform/files.h"
#include "platform/utf8_path.h"

namespace brenwick {
namespace {

// spdlog takes file names in the path's own form: UTF-16 on Windows (its
// Windows build is made with wide file names), bytes elsewhere.
static_assert(std::is_same_v<spdlog::filename_t, std::filesystem::path::string_type>,
              "spdlog must take file names in the platform's path form");

constexpr const char* k_logger_name = "brenwick-file";

struct active_file {
    std::shared_ptr<spdlog::logger> logger;
    log_mask mask;
    std::filesystem::path path;
};

// Guards which file is active; the logger guards its own writes.
std::mutex g_file_mutex;
std::shared_ptr<const active_file> g_file;

std::shared_ptr<const active_file> current_file() {
    std::lock_guard lock(g_file_mutex);
    return g_file;
}

std::shared_ptr<const active_file> replace_file(std::shared_ptr<const active_file> next) {
    std::lock_guard lock(g_file_mutex);
    return std::exchange(g_file, std::move(next));
}

void close(const std::shared_ptr<const active_file>& file) {
    if (!file)
        return;
    spdlog::drop(k_logger_name);
    file->logger->flush();
}

}  // namespace

std::string local_time_text(std::chrono::system_clock::time_point when) {
    // spdlog's reading of the local time and its offset, which is the
    // file's own, on every platform.
    const std::tm local =
        spdlog::details::os::localtime(std::chrono::system_clock::to_time_t(when));
    const int offset = spdlog::details::os::utc_minutes_offset(local);
    char date[32];
    const std::size_t n = std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    char zone[16];
    std::snprintf(zone, sizeof zone, "%c%02d:%02d", offset < 0 ? '-' : '+', std::abs(offset) / 60,
                  std::abs(offset) % 60);
    return std::string(date, n) + zone;
}

std::expected<void, std::string> prepare_log_folder(const std::filesystem::path& folder) {
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec))
        return {};
    if (folder.has_parent_path()) {
        std::filesystem::create_directories(folder.parent_path(), ec);
        if (ec)
            return std::unexpected(ec.message());
    }
    auto created = platform::create_owner_only_folder(folder);
    if (!created)
        return std::unexpected(created.error());
    return {};
}

std::expected<void, std::string> start_log_file(const log_file_options& options) {
    if (options.folder.empty())
        return std::unexpected(std::string("no folder for the log file"));
    if (auto prepared = prepare_log_folder(options.folder); !prepared) {
        return std::unexpected("cannot create " + platform::utf8_from_path(options.folder) + ": " +
                               prepared.error());
    }
    const std::filesystem::path path = options.folder / platform::path_from_utf8(options.file_name);
    auto file =
        std::make_shared<active_file>(active_file{nullptr, log_mask(options.masked_schemes), path});
    try {
        auto sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
            path.native(), options.max_file_size, options.rotated_files);
        file->logger = std::make_shared<spdlog::logger>(k_logger_name, std::move(sink));
        // Local time with its offset, to the millisecond, then the line,
        // ended by a line feed on every platform, as standard output's.
        file->logger->set_formatter(std::make_unique<spdlog::pattern_formatter>(
            "%Y-%m-%dT%H:%M:%S.%e%z %v", spdlog::pattern_time_type::local, "\n"));
        file->logger->set_level(spdlog::level::info);
        file->logger->flush_on(spdlog::level::off);
        // A line that cannot be written is dropped, quietly: the log must
        // never disturb the program (spdlog would print to stderr).
        file->logger->set_error_handler([](const std::string&) {});
    } catch (const std::exception& e) {
        return std::unexpected("cannot open " + platform::utf8_from_path(path) + ": " + e.what());
    }
    close(replace_file(nullptr));
    try {
        spdlog::register_logger(file->logger);
    } catch (const std::exception&) {
        // Only the periodic flush needs it; the file works without.
    }
    spdlog::flush_every(options.flush_interval);
    replace_file(std::move(file));
    return {};
}

std::filesystem::path log_file_path() {
    const auto file = current_file();
    return file ? file->path : std::filesystem::path();
}

void write_log_file(std::string_view line) {
    const auto file = current_file();
    if (!file)
        return;
    const std::string masked = file->mask.apply(line);
    // The logger catches its own failures and hands them to the handler.
    file->logger->log(spdlog::level::info, spdlog::string_view_t(masked.data(), masked.size()));
}

void flush_log_file() {
    if (const auto file = current_file())
        file->logger->flush();
}

void stop_log_file() {
    close(replace_file(nullptr));
}

}  // namespace brenwick
