// Reading a host command's text arguments from the page's argument object.
#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace brenwick::services {

// The JSON reader's description of a value that is not a string, for
// example "invalid type: integer `3`, expected a string" or "invalid type:
// null, expected a string".
std::string not_a_string_text(const nlohmann::json& value);

// The text under `key` of `args`. Fails with "invalid args `key` for command
// `command`: " + the cause: "command <command> missing required key <key>"
// when absent, else the not-a-string description.
std::expected<std::string, std::string> read_text_arg(const nlohmann::json& args,
                                                      std::string_view command,
                                                      std::string_view key);

}  // namespace brenwick::services
