// The process's own command line as UTF-8 texts.
#pragma once

#include <string>
#include <vector>

namespace brenwick::platform {

// The arguments of this launch, program path first, as UTF-8. POSIX: `argv`
// as it is. Windows: GetCommandLineW split by CommandLineToArgvW (`argv`,
// which the C runtime made through the ANSI code page, is not used).
std::vector<std::string> command_line_arguments(int argc, char** argv);

}  // namespace brenwick::platform
