// Small text helpers shared by the host, the shell, the updater and the tools.
#pragma once

#include <string>
#include <string_view>

namespace brenwick {

// Whether `a` and `b` are equal once the ASCII letters A-Z are folded to
// a-z. Other bytes (UTF-8 included) must match exactly; the locale plays no
// part.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

// `text` with the ASCII letters A-Z folded to a-z and every other byte as it
// is.
std::string ascii_lowercase(std::string_view text);

// `text` safe inside an HTML element or a quoted attribute value (either
// quote): & < > " and ' as character references, every other byte as it is.
std::string html_escaped(std::string_view text);

}  // namespace brenwick
