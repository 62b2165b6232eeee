// Start-up: assembles the application and runs it.
#pragma once

#include <string>
#include <vector>

namespace brenwick {

// Runs the program with its command line (program path first) and returns
// the exit status: the event loop's (0), 0 after handing over to a running
// instance, or 101 when start-up fails.
int run_application(const std::vector<std::string>& args);

}  // namespace brenwick
