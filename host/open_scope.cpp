#include "host/open_scope.h"

#include <array>

#include "common/unicode_icu.h"
#include "common/utf8.h"

namespace brenwick {
namespace {

bool in_range(char32_t c, char32_t first, char32_t last) {
    return c >= first && c <= last;
}

// Without ICU (Windows before 1903, Wine) the class shrinks to what needs no
// tables: ASCII letters, digits and "_", and the Hangul blocks (Jamo,
// compatibility Jamo, syllables), whose code points are all letters, so
// Korean addresses still open. Everything admitted here is a word character:
// without ICU the scope only narrows, refusing letters and marks of other
// scripts.
bool is_word_character_without_tables(char32_t c) {
    return in_range(c, 'a', 'z') || in_range(c, 'A', 'Z') || in_range(c, '0', '9') || c == '_' ||
           in_range(c, 0x1100, 0x11FF) || in_range(c, 0x3131, 0x318E) ||
           in_range(c, 0xA960, 0xA97C) || in_range(c, 0xAC00, 0xD7A3) ||
           in_range(c, 0xD7B0, 0xD7C6) || in_range(c, 0xD7CB, 0xD7FB);
}

// Unicode word characters: letters, marks, decimal digits, letter numbers,
// connector punctuation and the two join controls.
bool is_word_character(char32_t c) {
    if (c == 0x200C || c == 0x200D)
        return true;
    const auto category = general_category_of(c);
    if (!category)
        return is_word_character_without_tables(c);
    switch (*category) {
        case general_category::lowercase_letter:
        case general_category::uppercase_letter:
        case general_category::titlecase_letter:
        case general_category::modifier_letter:
        case general_category::other_letter:
        case general_category::spacing_mark:
        case general_category::enclosing_mark:
        case general_category::non_spacing_mark:
        case general_category::decimal_number:
        case general_category::letter_number:
        case general_category::connector_punctuation:
            return true;
        default:
            return false;
    }
}

}  // namespace

bool open_scope_allows(std::string_view address) {
    // A NUL byte would cut the address short at the system's C string calls,
    // so what opens would not be what was checked.
    if (!is_valid_utf8(address) || address.find('\0') != std::string_view::npos)
        return false;
    static constexpr std::array<std::string_view, 4> k_prefixes = {"mailto:", "tel:", "http://",
                                                                   "https://"};
    for (const auto prefix : k_prefixes) {
        if (!address.starts_with(prefix))
            continue;
        // One word character must follow, then at least one more character
        // that is not a line feed: `\w+` can stop after its first character
        // and leave the rest to `.+`.
        std::size_t next = prefix.size();
        if (next >= address.size() || !is_word_character(next_code_point(address, next)))
            continue;
        if (next < address.size() && address[next] != '\n')
            return true;
    }
    return false;
}

}  // namespace brenwick
