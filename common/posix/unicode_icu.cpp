// ICU comes from the system's libicu of the version whose headers we build
// with, loaded at its first use rather than linked (common/posix/
// system_library.h): the packages depend on that version, so the services
// are there wherever the program is installed. ICU renames its C functions
// by version (u_charType is u_charType_72), and the headers' own renaming
// gives the names to look up. One UTS #46 instance serves every call; ICU's
// IDNA instances are immutable and safe to share between threads.
#include "common/unicode_icu.h"

#include <unicode/uchar.h>
#include <unicode/uidna.h>
#include <unicode/uvernum.h>

#include <algorithm>
#include <iterator>
#include <utility>

#include "common/idna_call.h"
#include "common/posix/system_library.h"

// The text of a name after the headers' macros have renamed it.
#define BRENWICK_ICU_TEXT(name) #name
#define BRENWICK_ICU_NAME(name) BRENWICK_ICU_TEXT(name)

namespace brenwick {
namespace {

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

struct icu_library {
    decltype(::uidna_nameToASCII_UTF8)* name_to_ascii = nullptr;
    decltype(::u_charType)* char_type = nullptr;
    const UIDNA* uts46 = nullptr;
};

std::optional<icu_library> load_icu() {
    void* library =
        posix::open_system_library("libicuuc.so." BRENWICK_ICU_NAME(U_ICU_VERSION_MAJOR_NUM));
    if (!library)
        return std::nullopt;
    auto* open_uts46 = posix::library_function<decltype(::uidna_openUTS46)>(
        library, BRENWICK_ICU_NAME(uidna_openUTS46));
    icu_library icu{
        posix::library_function<decltype(::uidna_nameToASCII_UTF8)>(
            library, BRENWICK_ICU_NAME(uidna_nameToASCII_UTF8)),
        posix::library_function<decltype(::u_charType)>(library, BRENWICK_ICU_NAME(u_charType))};
    if (!open_uts46 || !icu.name_to_ascii || !icu.char_type)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    // Never closed: a thread still parsing a URL while the process exits
    // keeps a valid instance.
    icu.uts46 = open_uts46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII,
                           &status);
    if (U_FAILURE(status) || !icu.uts46)
        return std::nullopt;
    return icu;
}

const icu_library* icu() {
    static const std::optional<icu_library> library = load_icu();
    return library ? &*library : nullptr;
}

// One ToASCII call through the loaded library.
detail::idna_call_result name_to_ascii(const icu_library& icu, std::string_view domain,
                                       std::span<char> out) {
    UIDNAInfo info = UIDNAInfo{};
    info.size = sizeof(UIDNAInfo);
    UErrorCode status = U_ZERO_ERROR;
    const std::int32_t length =
        icu.name_to_ascii(icu.uts46, domain.data(), static_cast<std::int32_t>(domain.size()),
                          out.data(), static_cast<std::int32_t>(out.size()), &info, &status);
    return {length, status == U_BUFFER_OVERFLOW_ERROR,
            U_FAILURE(status) && status != U_BUFFER_OVERFLOW_ERROR, info.errors};
}

}  // namespace

bool unicode_available() {
    return icu() != nullptr;
}

std::expected<std::string, idna_failure> idna_to_ascii(std::string_view domain) {
    const icu_library* library = icu();
    if (!library)
        return std::unexpected(idna_failure::unavailable);
    return detail::idna_to_ascii_through(domain,
                                         [library](std::string_view name, std::span<char> out) {
                                             return name_to_ascii(*library, name, out);
                                         });
}

std::optional<general_category> general_category_of(char32_t code_point) {
    const icu_library* library = icu();
    if (!library)
        return std::nullopt;
    if (code_point > 0x10FFFF)
        return general_category::unassigned;
    const auto category = library->char_type(static_cast<UChar32>(code_point));
    if (category < 0 || category > U_FINAL_PUNCTUATION)
        return general_category::unassigned;
    return static_cast<general_category>(category);
}

}  // namespace brenwick
