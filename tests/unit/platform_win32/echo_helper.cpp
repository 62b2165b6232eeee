// Prints the arguments the platform layer reads from this process's command
// line, as one JSON array on standard output, for the command-line and
// standard-output tests. Standard output is what the platform layer writes
// to: a line feed must arrive as it is.
#include <nlohmann/json.hpp>

#include "platform/command_line.h"
#include "platform/standard_output.h"

int main(int argc, char** argv) {
    brenwick::platform::prepare_standard_streams();
    const nlohmann::json arguments = brenwick::platform::command_line_arguments(argc, argv);
    return brenwick::platform::write_standard_output(arguments.dump() + "\n") ? 0 : 1;
}
