// The ToASCII call sequence that both ICU backends share: the size limit,
// the first call into a buffer of a likely size, the one retry with the size
// ICU asks for, and which of ICU's error bits count. Each backend passes in
// its own way of calling uidna_nameToASCII_UTF8 (linked on Linux, found in
// the system's icu.dll on Windows).
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "common/unicode_icu.h"

namespace brenwick::detail {

// What one call of uidna_nameToASCII_UTF8 reported.
struct idna_call_result {
    std::int32_t length = 0;   // the result's length, or the length it needs
    bool overflow = false;     // U_BUFFER_OVERFLOW_ERROR: `out` was too small
    bool failed = false;       // any other failure status
    std::uint32_t errors = 0;  // UIDNAInfo's error bits
};

// One call of the platform's ToASCII of the UTF-8 `domain` into `out`.
using idna_entry_point =
    std::function<idna_call_result(std::string_view domain, std::span<char> out)>;

// UIDNAInfo's error bits of the hyphen and DNS length checks, which ICU runs
// whatever the options say and the URL standard turns off (CheckHyphens and
// VerifyDnsLength): empty label, label too long, domain name too long,
// leading hyphen, trailing hyphen, hyphens in the third and fourth places.
// The values are ICU's stable C ABI.
inline constexpr std::uint32_t k_idna_ignored_errors = 0x1 | 0x2 | 0x4 | 0x8 | 0x10 | 0x20;

// ToASCII of `domain` through `entry`: a name too long for ICU's int32_t
// counts, a failed call or an error bit outside k_idna_ignored_errors is
// `invalid`; an overflow is retried once with the length asked for.
std::expected<std::string, idna_failure> idna_to_ascii_through(std::string_view domain,
                                                               const idna_entry_point& entry);

}  // namespace brenwick::detail
