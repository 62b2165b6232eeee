#include "host/open_scope.h"

#include <glib.h>

#include <array>

namespace brenwick {
namespace {

// Unicode word characters: letters, marks, decimal digits, letter numbers,
// connector punctuation and the two join controls.
bool is_word_character(gunichar c) {
    if (c == 0x200C || c == 0x200D)
        return true;
    switch (g_unichar_type(c)) {
        case G_UNICODE_LOWERCASE_LETTER:
        case G_UNICODE_UPPERCASE_LETTER:
        case G_UNICODE_TITLECASE_LETTER:
        case G_UNICODE_MODIFIER_LETTER:
        case G_UNICODE_OTHER_LETTER:
        case G_UNICODE_SPACING_MARK:
        case G_UNICODE_ENCLOSING_MARK:
        case G_UNICODE_NON_SPACING_MARK:
        case G_UNICODE_DECIMAL_NUMBER:
        case G_UNICODE_LETTER_NUMBER:
        case G_UNICODE_CONNECT_PUNCTUATION:
            return true;
        default:
            return false;
    }
}

}  // namespace

bool open_scope_allows(std::string_view address) {
    if (!g_utf8_validate(address.data(), static_cast<gssize>(address.size()), nullptr))
        return false;
    static constexpr std::array<std::string_view, 4> k_prefixes = {"mailto:", "tel:", "http://",
                                                                   "https://"};
    for (const auto prefix : k_prefixes) {
        if (!address.starts_with(prefix))
            continue;
        // One word character must follow, then at least one more character
        // that is not a line feed: `\w+` can stop after its first character
        // and leave the rest to `.+`.
        const char* word = address.data() + prefix.size();
        const char* end = address.data() + address.size();
        if (word >= end || !is_word_character(g_utf8_get_char(word)))
            continue;
        const char* next = g_utf8_next_char(word);
        if (next < end && *next != '\n')
            return true;
    }
    return false;
}

}  // namespace brenwick
