// The process entry: builds the configuration, decides the instance role,
// loads the window shell and runs its event loop.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/app.h"

int main(int argc, char** argv) {
    // A closed standard output must not end the program; log writes are dropped.
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> args(argv, argv + argc);
    const int status = brenwick::run_application(args);
    return status;
}
