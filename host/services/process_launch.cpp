#include "host/services/process_launch.h"

#include <utility>

#include "common/os_error.h"

namespace brenwick::services {

std::string launch_error_text(const platform::launch_error& error) {
    switch (error.reason) {
        case platform::launch_error::kind::program_not_found:
            return "program not found";
        case platform::launch_error::kind::nul_byte:
            return "nul byte found in provided data";
        case platform::launch_error::kind::os:
            break;
    }
    return os_error_text(error.code);
}

std::expected<void, std::string> start_detached(std::string program,
                                                std::vector<std::string> arguments,
                                                std::uint32_t creation_flags) {
    const auto started = platform::start_detached(
        platform::launch{std::move(program), std::move(arguments), creation_flags});
    if (!started) {
        return std::unexpected(launch_error_text(started.error()));
    }
    return {};
}

std::expected<platform::captured_output, std::string> run_captured(
    std::string program, std::vector<std::string> arguments, std::uint32_t creation_flags) {
    auto ran = platform::run_captured(
        platform::launch{std::move(program), std::move(arguments), creation_flags});
    if (!ran) {
        return std::unexpected(launch_error_text(ran.error()));
    }
    return std::move(*ran);
}

std::string escape_single_quoted(std::string_view text) {
    // PowerShell also closes a '...' literal at U+2018 to U+201B, so a name
    // such as "John’s Photos" would end the literal early; each of these is
    // doubled like the apostrophe and reads back as itself.
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::string_view rest = text.substr(i);
        if (rest.size() >= 3 && rest.starts_with("\xE2\x80") &&
            static_cast<unsigned char>(rest[2]) >= 0x98 &&
            static_cast<unsigned char>(rest[2]) <= 0x9B) {
            out.append(rest.substr(0, 3));
            out.append(rest.substr(0, 3));
            i += 2;
            continue;
        }
        out.push_back(text[i]);
        if (text[i] == '\'') {
            out.push_back('\'');
        }
    }
    return out;
}

std::string escape_double_quoted(std::string_view text, bool newlines) {
    // One pass gives the same result as the three ordered replacements: the
    // backticks added for quotes and line feeds are never doubled.
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::string_view rest = text.substr(i);
        const char c = text[i];
        if (c == '`') {
            out += "``";
        } else if (c == '"' || c == '$') {
            out.push_back('`');
            out.push_back(c);
        } else if (rest.starts_with("\xE2\x80\x9C") || rest.starts_with("\xE2\x80\x9D") ||
                   rest.starts_with("\xE2\x80\x9E")) {
            out.push_back('`');
            out.append(rest.substr(0, 3));
            i += 2;
        } else if (c == '\n' && newlines) {
            out += "`n";
        } else {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace brenwick::services
