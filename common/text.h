// Small text helpers shared by the host and the updater.
#pragma once

#include <string_view>

namespace brenwick {

// Whether `a` and `b` are equal once the ASCII letters A-Z are folded to
// a-z. Other bytes (UTF-8 included) must match exactly; the locale plays no
// part.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

}  // namespace brenwick
