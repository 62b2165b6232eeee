// Windows 10 1903 and later carry ICU as the system's icu.dll, which exports
// ICU's C API under unversioned names. Nothing links against it: the library
// is loaded from the system folder at first use and each function found by
// name, so the program still starts where it is missing (older Windows,
// Wine) and the services report themselves unavailable there.
//
// The declarations below are our own: the few functions, types and
// constants these services use, as ICU's stable C ABI defines them.
#include "common/unicode_icu.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "common/handle.h"
#include "common/idna_call.h"

namespace brenwick {
namespace {

using icu_status = int;                       // UErrorCode: above zero is a failure
constexpr icu_status k_buffer_overflow = 15;  // U_BUFFER_OVERFLOW_ERROR

struct icu_idna;  // UIDNA, opaque

struct icu_idna_info {  // UIDNAInfo
    std::int16_t size;
    std::int8_t is_transitional_different;
    std::int8_t reserved_b3;
    std::uint32_t errors;
    std::int32_t reserved_i2;
    std::int32_t reserved_i3;
};
static_assert(sizeof(icu_idna_info) == 16);

// uidna_openUTS46 options.
constexpr std::uint32_t k_check_bidi = 0x4;
constexpr std::uint32_t k_check_contextj = 0x8;
constexpr std::uint32_t k_nontransitional_to_ascii = 0x10;

// u_charType's largest value, U_FINAL_PUNCTUATION.
constexpr std::int8_t k_last_category = 29;

using open_uts46_function = icu_idna*(std::uint32_t options, icu_status* status);
using name_to_ascii_function = std::int32_t(const icu_idna* idna, const char* name,
                                            std::int32_t length, char* dest, std::int32_t capacity,
                                            icu_idna_info* info, icu_status* status);
using char_type_function = std::int8_t(std::int32_t code_point);

void free_library(HMODULE module) {
    ::FreeLibrary(module);
}
using unique_module = handle<HINSTANCE__, free_library>;

struct icu_library {
    name_to_ascii_function* name_to_ascii = nullptr;
    char_type_function* char_type = nullptr;
    const icu_idna* uts46 = nullptr;
};

template <typename Function>
Function* find_function(HMODULE module, const char* name) {
    // GetProcAddress gives every function one type; the detour through
    // void (*)() tells the compiler that the cast to the real one is meant.
    return reinterpret_cast<Function*>(
        reinterpret_cast<void (*)()>(::GetProcAddress(module, name)));
}

std::optional<icu_library> load_icu() {
    // Only from the system folder: an icu.dll planted beside the program or
    // in the working folder must never load.
    unique_module module(::LoadLibraryExW(L"icu.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    if (!module)
        return std::nullopt;
    auto* open_uts46 = find_function<open_uts46_function>(module.get(), "uidna_openUTS46");
    icu_library library{
        find_function<name_to_ascii_function>(module.get(), "uidna_nameToASCII_UTF8"),
        find_function<char_type_function>(module.get(), "u_charType"), nullptr};
    if (!open_uts46 || !library.name_to_ascii || !library.char_type)
        return std::nullopt;
    icu_status status = 0;
    library.uts46 =
        open_uts46(k_check_bidi | k_check_contextj | k_nontransitional_to_ascii, &status);
    if (status > 0 || !library.uts46)
        return std::nullopt;
    // The library and the UTS #46 instance stay for the life of the process:
    // a thread still parsing a URL while the process exits keeps valid
    // functions to call.
    module.release();
    return library;
}

const icu_library* icu() {
    static const std::optional<icu_library> library = load_icu();
    return library ? &*library : nullptr;
}

// One ToASCII call through the loaded library.
detail::idna_call_result name_to_ascii(const icu_library& library, std::string_view domain,
                                       std::span<char> out) {
    icu_idna_info info{};
    info.size = sizeof(icu_idna_info);
    icu_status status = 0;
    const std::int32_t length = library.name_to_ascii(
        library.uts46, domain.data(), static_cast<std::int32_t>(domain.size()), out.data(),
        static_cast<std::int32_t>(out.size()), &info, &status);
    return {length, status == k_buffer_overflow, status > 0 && status != k_buffer_overflow,
            info.errors};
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
    const std::int8_t category = library->char_type(static_cast<std::int32_t>(code_point));
    if (category < 0 || category > k_last_category)
        return general_category::unassigned;
    return static_cast<general_category>(category);
}

}  // namespace brenwick
