// Host log lines: one line each on standard output, UTF-8, failures ignored;
// once the log file is started (host/log_file.h), also in that file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brenwick {

// Writes `line` and a line feed to standard output as one write, then to
// the log file. Safe from any thread; a closed or failing standard output
// or file is ignored.
void log_line(std::string_view line);

// The path in double quotes with backslash, double quote, tab, carriage
// return and line feed escaped, and other non-printable characters written
// as \u{hex}. Invalid UTF-8 is shown as U+FFFD.
std::string quoted_path(std::string_view path);

// "[" + the items as quoted paths separated by ", " + "]".
std::string quoted_list(const std::vector<std::string>& items);

}  // namespace brenwick
