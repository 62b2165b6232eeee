// Host log lines: one line each on standard output, UTF-8, failures ignored;
// once the log file is started (host/log_file.h), also in that file. Both
// get the line masked (host/log_mask.h): a desktop session keeps standard
// output too (the user journal on Linux), so neither shows a login.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brenwick {

// Writes `line`, masked, and a line feed to standard output as one write,
// then to the log file. Safe from any thread; a closed or failing standard
// output or file is ignored.
void log_line(std::string_view line);

// Masks the query values of these schemes' links too from now on (members'
// numbers and names are masked from the start). Safe from any thread.
void mask_log_links(const std::vector<std::string>& schemes);

// The path in double quotes with backslash, double quote, tab, carriage
// return and line feed escaped, and other non-printable characters written
// as \u{hex}. Invalid UTF-8 is shown as U+FFFD.
std::string quoted_path(std::string_view path);

// "[" + the items as quoted paths separated by ", " + "]".
std::string quoted_list(const std::vector<std::string>& items);

}  // namespace brenwick
