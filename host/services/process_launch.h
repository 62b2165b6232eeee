// The host commands' way of starting PowerShell and the file manager: the
// platform's launcher with failures turned into texts, and the escapes for
// values spliced into PowerShell string literals.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process.h"

namespace brenwick::services {

// "program not found", "nul byte found in provided data", or the OS error as
// its message + " (os error N)".
std::string launch_error_text(const platform::launch_error& error);

// Starts `program` and forgets it; fails with the error's text.
std::expected<void, std::string> start_detached(std::string program,
                                                std::vector<std::string> arguments,
                                                std::uint32_t creation_flags);

// Runs `program` to its end with both outputs captured; fails with the
// error's text when it cannot be started or read.
std::expected<platform::captured_output, std::string> run_captured(
    std::string program, std::vector<std::string> arguments, std::uint32_t creation_flags);

// The text with every apostrophe doubled, for a PowerShell '...' literal;
// the typographic single quotes U+2018 to U+201B, which PowerShell also
// takes as apostrophes, are doubled too.
std::string escape_single_quoted(std::string_view text);

// The text made literal inside a PowerShell "..." string: backticks doubled,
// then a backtick put before each ", $, U+201C, U+201D and U+201E, then,
// when `newlines` is set, each line feed written as backtick + "n".
std::string escape_double_quoted(std::string_view text, bool newlines);

}  // namespace brenwick::services
