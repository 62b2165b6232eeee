#include "common/idna_call.h"

#include <limits>

namespace brenwick::detail {

std::expected<std::string, idna_failure> idna_to_ascii_through(std::string_view domain,
                                                               const idna_entry_point& entry) {
    // ICU counts in int32_t, and mapping can make a name several times longer.
    if (domain.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() / 8))
        return std::unexpected(idna_failure::invalid);
    std::string out(domain.size() + 64, '\0');
    idna_call_result call = entry(domain, out);
    if (call.overflow && call.length >= 0) {
        out.resize(static_cast<std::size_t>(call.length));
        call = entry(domain, out);
    }
    if (call.failed || call.overflow || call.length < 0 ||
        (call.errors & ~k_idna_ignored_errors) != 0)
        return std::unexpected(idna_failure::invalid);
    out.resize(static_cast<std::size_t>(call.length));
    return out;
}

}  // namespace brenwick::detail
