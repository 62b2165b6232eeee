// Reading a host command's text arguments from the page's argument object.
#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace brenwick::services {

// Why `value` is not a usable text argument, naming what was found instead:
// "expected a string, found null", "... found true", "... found the number 3"
// (numbers written as JSON), "... found an array" or "... found an object".
std::string not_a_string_text(const nlohmann::json& value);

// The text under `key` of `args`, a view into `args` (valid while it is
// unchanged), so a picture's text is read without a copy. Fails with
// "invalid args `key` for command `command`: " + the cause: "command
// <command> missing required key <key>" when absent, else the
// not-a-string description.
std::expected<std::string_view, std::string> read_text_arg(const nlohmann::json& args,
                                                           std::string_view command,
                                                           std::string_view key);

}  // namespace brenwick::services
