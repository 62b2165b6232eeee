// One UTF-8 decoder for bytes from the system (paths, a child's output, a
// second instance's message) that may not be valid UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace brenwick {

// U+FFFD, which stands in for every invalid sequence.
inline constexpr char32_t replacement_character = 0xFFFD;

// Decodes the code point at `pos` of `text` (pos < text.size()) and moves
// `pos` past it. An invalid sequence gives U+FFFD and consumes its maximal
// subpart, the longest prefix that could still have begun a valid sequence
// (at least one byte), as browsers' decoders do: "\xE2\x82" then "A" is
// one U+FFFD and an "A"; overlong forms, surrogates and anything above
// U+10FFFF are invalid from the first byte that rules them out.
char32_t next_code_point(std::string_view text, std::size_t& pos);

// Appends the UTF-8 form of `cp` (a Unicode scalar value) to `out`.
void append_utf8(std::string& out, char32_t cp);

// Whether `bytes` is valid UTF-8 throughout.
bool is_valid_utf8(std::string_view bytes);

// `bytes` as valid UTF-8: valid sequences kept as they are, each maximal
// invalid subpart replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace brenwick
