// The URL standard's "domain to ASCII" with beStrict false, over UTS #46
// processing from ICU (common/unicode_icu.h).
#include <algorithm>
#include <utility>

#include "common/text.h"
#include "common/unicode_icu.h"
#include "common/url_host.h"

namespace brenwick::url_detail {
namespace {

const std::string k_idna_error = "invalid international domain name";
const std::string k_idna_unavailable = "international domain names unavailable";

bool is_ascii(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

bool has_ace_label(std::string_view domain) {
    for (std::size_t start = 0; start <= domain.size();) {
        const std::size_t dot = domain.find('.', start);
        const std::size_t end = dot == std::string_view::npos ? domain.size() : dot;
        if (ascii_lowercase(domain.substr(start, std::min<std::size_t>(end - start, 4))) ==
            "xn--") {
            return true;
        }
        start = end + 1;
    }
    return false;
}

}  // namespace

std::expected<std::string, std::string> domain_to_ascii(std::string_view domain) {
    std::string ascii;
    // For an ASCII name without an "xn--" label, UTS #46 with these options
    // only lower-cases: that needs no ICU, so plain hosts still parse on a
    // system without it.
    if (is_ascii(domain) && !has_ace_label(domain)) {
        ascii = ascii_lowercase(domain);
    } else {
        auto processed = idna_to_ascii(domain);
        if (!processed) {
            return std::unexpected(
                processed.error() == idna_failure::unavailable ? k_idna_unavailable : k_idna_error);
        }
        ascii = std::move(*processed);
    }
    if (ascii.empty()) {
        return std::unexpected(k_idna_error);
    }
    return ascii;
}

}  // namespace brenwick::url_detail
