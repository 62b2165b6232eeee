// The open-address scope: which addresses the page may open externally.
#pragma once

#include <string_view>

namespace brenwick {

// True when `address` matches ^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+
// searched from the start, case-sensitive, with \w any Unicode word
// character and "." any character but a line feed. Without ICU (Windows
// before 1903) \w narrows to ASCII word characters and Hangul. An address
// that is not valid UTF-8 or holds a NUL byte is refused.
bool open_scope_allows(std::string_view address);

}  // namespace brenwick
