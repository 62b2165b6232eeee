// What one desktop runs or interprets by a file's name, for file_names.cpp;
// each platform's backend defines desktop_file_name_rules().
#pragma once

#include <span>
#include <string_view>

namespace brenwick::platform {

struct file_name_rules {
    std::span<const std::string_view> extensions;  // with the dot, lower case
    std::span<const std::string_view> names;       // whole names, lower case
    bool refuse_hidden = false;                    // names that start with a dot
};

const file_name_rules& desktop_file_name_rules();

}  // namespace brenwick::platform
