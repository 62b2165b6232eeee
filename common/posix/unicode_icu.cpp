// ICU comes from the system's libicu, linked at build time: the services are
// always available. One UTS #46 instance serves every call; ICU's IDNA
// instances are immutable and safe to share between threads.
#include "common/unicode_icu.h"

#include <unicode/uchar.h>
#include <unicode/uidna.h>

#include <algorithm>
#include <iterator>
#include <utility>

#include "common/handle.h"
#include "common/idna_call.h"

namespace brenwick {
namespace {

using unique_idna = handle<UIDNA, ::uidna_close>;

static_assert(detail::k_idna_ignored_errors ==
              (UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
               UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
               UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4));

// The enumeration follows ICU's numbering, so a category converts by a cast.
constexpr std::pair<general_category, UCharCategory> k_categories[] = {
    {general_category::unassigned, U_UNASSIGNED},
    {general_category::uppercase_letter, U_UPPERCASE_LETTER},
    {general_category::lowercase_letter, U_LOWERCASE_LETTER},
    {general_category::titlecase_letter, U_TITLECASE_LETTER},
    {general_category::modifier_letter, U_MODIFIER_LETTER},
    {general_category::other_letter, U_OTHER_LETTER},
    {general_category::non_spacing_mark, U_NON_SPACING_MARK},
    {general_category::enclosing_mark, U_ENCLOSING_MARK},
    {general_category::spacing_mark, U_COMBINING_SPACING_MARK},
    {general_category::decimal_number, U_DECIMAL_DIGIT_NUMBER},
    {general_category::letter_number, U_LETTER_NUMBER},
    {general_category::other_number, U_OTHER_NUMBER},
    {general_category::space_separator, U_SPACE_SEPARATOR},
    {general_category::line_separator, U_LINE_SEPARATOR},
    {general_category::paragraph_separator, U_PARAGRAPH_SEPARATOR},
    {general_category::control, U_CONTROL_CHAR},
    {general_category::format, U_FORMAT_CHAR},
    {general_category::private_use, U_PRIVATE_USE_CHAR},
    {general_category::surrogate, U_SURROGATE},
    {general_category::dash_punctuation, U_DASH_PUNCTUATION},
    {general_category::open_punctuation, U_START_PUNCTUATION},
    {general_category::close_punctuation, U_END_PUNCTUATION},
    {general_category::connector_punctuation, U_CONNECTOR_PUNCTUATION},
    {general_category::other_punctuation, U_OTHER_PUNCTUATION},
    {general_category::math_symbol, U_MATH_SYMBOL},
    {general_category::currency_symbol, U_CURRENCY_SYMBOL},
    {general_category::modifier_symbol, U_MODIFIER_SYMBOL},
    {general_category::other_symbol, U_OTHER_SYMBOL},
    {general_category::initial_punctuation, U_INITIAL_PUNCTUATION},
    {general_category::final_punctuation, U_FINAL_PUNCTUATION},
};
static_assert(std::size(k_categories) == U_CHAR_CATEGORY_COUNT);
static_assert(std::ranges::all_of(k_categories, [](const auto& entry) {
    return static_cast<int>(entry.first) == static_cast<int>(entry.second);
}));

const UIDNA* uts46() {
    static const unique_idna instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        unique_idna idna(::uidna_openUTS46(
            UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII, &status));
        if (U_FAILURE(status))
            idna.reset();
        return idna;
    }();
    return instance.get();
}

// One ToASCII call through the linked library.
detail::idna_call_result name_to_ascii(const UIDNA* idna, std::string_view domain,
                                       std::span<char> out) {
    UIDNAInfo info = UIDNAInfo{};
    info.size = sizeof(UIDNAInfo);
    UErrorCode status = U_ZERO_ERROR;
    const std::int32_t length =
        ::uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<std::int32_t>(domain.size()),
                                 out.data(), static_cast<std::int32_t>(out.size()), &info, &status);
    return {length, status == U_BUFFER_OVERFLOW_ERROR,
            U_FAILURE(status) && status != U_BUFFER_OVERFLOW_ERROR, info.errors};
}

}  // namespace

bool unicode_available() {
    return uts46() != nullptr;
}

std::expected<std::string, idna_failure> idna_to_ascii(std::string_view domain) {
    const UIDNA* idna = uts46();
    if (!idna)
        return std::unexpected(idna_failure::unavailable);
    return detail::idna_to_ascii_through(domain,
                                         [idna](std::string_view name, std::span<char> out) {
                                             return name_to_ascii(idna, name, out);
                                         });
}

std::optional<general_category> general_category_of(char32_t code_point) {
    if (code_point > 0x10FFFF)
        return general_category::unassigned;
    const auto category = ::u_charType(static_cast<UChar32>(code_point));
    if (category < 0 || category > U_FINAL_PUNCTUATION)
        return general_category::unassigned;
    return static_cast<general_category>(category);
}

}  // namespace brenwick
