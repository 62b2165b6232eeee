// What the recording stand-in needs from its operating system, one backend
// per platform (recorder_posix.cpp, recorder_win32.cpp). Texts are UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace recorder {

// How this process was started, as the program itself sees it.
struct invocation {
    std::string program;                      // file name, without ".exe"
    std::vector<std::string> args;            // the arguments after the program
    std::optional<std::string> command_line;  // Windows: the raw line it was given
};

invocation current_invocation(int argc, char** argv);

// The environment variable's value; empty when it is not set.
std::string env(const char* name);

// Whether something exists at `path`.
bool exists(const std::string& path);

// Opens `path` for reading and keeps it open until the process ends.
void hold(const std::string& path);

// Appends `line` to the file at `path` (created when missing) with a single
// write, so lines from starts that overlap stay whole.
bool append_line(const std::string& path, const std::string& line);

// Writes all of `bytes` to standard output (`stream` 1) or error (2).
bool write_stream(int stream, std::string_view bytes);

}  // namespace recorder
