#include <idn2.h>

#include <cstdlib>
#include <memory>

#include "common/url_host.h"

namespace brenwick::url_detail {
namespace {

const std::string k_idna_error = "invalid international domain name";

bool is_ascii(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

bool starts_with_ace(std::string_view label) {
    return label.size() >= 4 && ascii_lower(label.substr(0, 4)) == "xn--";
}

// The full stops that UTS #46 maps to "." are label separators too.
std::string map_full_stops(std::string_view domain) {
    std::string out;
    out.reserve(domain.size());
    for (std::size_t i = 0; i < domain.size(); ++i) {
        const std::string_view rest = domain.substr(i);
        if (rest.starts_with("\xE3\x80\x82") || rest.starts_with("\xEF\xBC\x8E") ||
            rest.starts_with("\xEF\xBD\xA1")) {
            out.push_back('.');
            i += 2;
        } else {
            out.push_back(domain[i]);
        }
    }
    return out;
}

// One label through libidn2. Labels are handed over one at a time so that
// libidn2's DNS length limits, which the URL standard does not apply, only
// ever see a single label.
std::expected<std::string, std::string> label_to_ascii(std::string_view label) {
    if (is_ascii(label) && !starts_with_ace(label)) {
        return ascii_lower(label);
    }
    const std::string input(label);
    char* output = nullptr;
    const int rc = idn2_to_ascii_8z(input.c_str(), &output, IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT);
    const std::unique_ptr<char, decltype(&idn2_free)> owned(output, &idn2_free);
    if (rc != IDN2_OK || output == nullptr) {
        return std::unexpected(k_idna_error);
    }
    return ascii_lower(output);
}

}  // namespace

std::expected<std::string, std::string> domain_to_ascii(std::string_view domain) {
    if (is_ascii(domain)) {
        bool needs_idna = false;
        for (std::size_t start = 0; start <= domain.size();) {
            const std::size_t dot = domain.find('.', start);
            const std::size_t end = dot == std::string_view::npos ? domain.size() : dot;
            needs_idna = needs_idna || starts_with_ace(domain.substr(start, end - start));
            start = end + 1;
        }
        if (!needs_idna) {
            return ascii_lower(domain);
        }
    }
    const std::string mapped = map_full_stops(domain);
    std::string out;
    for (std::size_t start = 0; start <= mapped.size();) {
        const std::size_t dot = mapped.find('.', start);
        const std::size_t end = dot == std::string::npos ? mapped.size() : dot;
        auto label = label_to_ascii(std::string_view(mapped).substr(start, end - start));
        if (!label) {
            return label;
        }
        out += *label;
        if (dot != std::string::npos) {
            out.push_back('.');
        }
        start = end + 1;
    }
    if (out.empty()) {
        return std::unexpected(k_idna_error);
    }
    return out;
}

}  // namespace brenwick::url_detail
