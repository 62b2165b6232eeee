// The log file: once started, every host log line also goes to a per-user
// file, so that a program started without a console (a shortcut, a login
// link) still leaves something to read. Lines are time-stamped (local time
// with its offset), the values of the program's own links are masked, and
// the files are bounded: rotated by size, a few kept.
//
// The file is written through spdlog's rotating file sink. A line is
// buffered, not flushed on its own: the buffer reaches the file once a
// second, when it fills, and when the file is stopped. A failure to write
// (a full disk, a folder that went read-only) drops the line and never
// reaches the caller.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "host/log_mask.h"

namespace brenwick {

struct log_file_options {
    std::filesystem::path folder;
    std::string file_name = "brenwick.log";
    // The current file is rotated when a line would take it past this size;
    // `rotated_files` older ones are kept ("brenwick.1.log" the newest).
    std::size_t max_file_size = 1024 * 1024;
    std::size_t rotated_files = 3;
    // Links of these schemes have their query values masked in the file, as
    // members' numbers and names are anywhere (host/log_mask.h).
    std::vector<std::string> masked_schemes;
    std::chrono::seconds flush_interval{1};
};

// Makes the log folder and the parents it needs, the folder itself for the
// user alone; nothing when it exists. Fails with the system's text.
std::expected<void, std::string> prepare_log_folder(const std::filesystem::path& folder);

// Starts writing log lines to `options.folder`/`file_name` too, creating the
// folder (for the user alone) when needed; replaces a file started before.
// Fails with a description when the folder or the file cannot be opened:
// the lines then go to standard output only.
std::expected<void, std::string> start_log_file(const log_file_options& options);

// The file of the last successful start_log_file, or an empty path.
std::filesystem::path log_file_path();

// Writes `line` to the file, if one is started (log_line calls it). Safe
// from any thread; lines never interleave.
void write_log_file(std::string_view line);

// Hands what is buffered to the file now.
void flush_log_file();

// Flushes and closes the file; later lines go to standard output only.
void stop_log_file();

// `when` in local time with its offset, as the file's lines are stamped:
// "2026-12-17T14:50:01+09:00".
std::string local_time_text(std::chrono::system_clock::time_point when);

}  // namespace brenwick
