// The process entry: builds the configuration, decides the instance role,
// loads the window shell and runs its event loop.
#include "host/app.h"
#include "platform/command_line.h"
#include "platform/program_module.h"
#include "platform/standard_output.h"
#include "platform/startup_trace.h"

int main(int argc, char** argv) {
    brenwick::platform::restrict_library_search();
    brenwick::platform::trace_startup("main entered");
    brenwick::platform::prepare_standard_streams();
    return brenwick::run_application(brenwick::platform::command_line_arguments(argc, argv));
}
