// The open-address scope: which addresses the page may open externally.
#pragma once

#include <string_view>

namespace brenwick {

// True when `address` matches ^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+
// searched from the start, case-sensitive, with \w any Unicode word
// character and "." any character but a line feed.
bool open_scope_allows(std::string_view address);

}  // namespace brenwick
