// The few Unicode services the program takes from ICU: UTS #46 processing of
// domain names for the URL parser, and the general category of a code point.
//
// Each backend loads the system's ICU once, at first use, so a process that
// never needs these services never maps it: on Linux the libicu of the
// version the program was built with (which its packages depend on), on
// Windows the system's icu.dll (Windows 10 1903 and later). Where that
// library is missing (older Windows, Wine) every operation reports the
// services unavailable and callers fall back.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace brenwick {

// Whether ICU was reached with every function these services use. Stays
// the same for the life of the process.
bool unicode_available();

// Why a domain name has no ASCII form.
enum class idna_failure {
    unavailable,  // no ICU on this system
    invalid,      // UTS #46 processing found an error in the name
};

// UTS #46 ToASCII of the UTF-8 `domain` with the options of the URL
// standard's "domain to ASCII" when beStrict is false: non-transitional
// processing, CheckBidi and CheckJoiners on; UseSTD3ASCIIRules, CheckHyphens
// and VerifyDnsLength off. Invalid UTF-8 is an error. The result may be
// empty; the caller decides what an empty name means.
std::expected<std::string, idna_failure> idna_to_ascii(std::string_view domain);

// The Unicode general categories, in ICU's order (UCharCategory).
enum class general_category : std::uint8_t {
    unassigned,
    uppercase_letter,
    lowercase_letter,
    titlecase_letter,
    modifier_letter,
    other_letter,
    non_spacing_mark,
    enclosing_mark,
    spacing_mark,
    decimal_number,
    letter_number,
    other_number,
    space_separator,
    line_separator,
    paragraph_separator,
    control,
    format,
    private_use,
    surrogate,
    dash_punctuation,
    open_punctuation,
    close_punctuation,
    connector_punctuation,
    other_punctuation,
    math_symbol,
    currency_symbol,
    modifier_symbol,
    other_symbol,
    initial_punctuation,
    final_punctuation,
};

// The general category of `code_point` (unassigned for anything past
// U+10FFFF), or nothing when ICU is unavailable.
std::optional<general_category> general_category_of(char32_t code_point);

}  // namespace brenwick
