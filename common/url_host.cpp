#include "common/url_host.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace brenwick::url_detail {
namespace {

constexpr std::string_view k_hex_upper = "0123456789ABCDEF";
constexpr std::string_view k_forbidden_host = std::string_view("\0\t\n\r #/:<>?@[\\]^|", 17);

bool is_forbidden_host(unsigned char c) {
    return k_forbidden_host.find(static_cast<char>(c)) != std::string_view::npos;
}

bool is_forbidden_domain(unsigned char c) {
    return is_forbidden_host(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

std::vector<std::string_view> split_dots(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = text.find('.', start);
        parts.push_back(text.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (dot == std::string_view::npos) {
            return parts;
        }
        start = dot + 1;
    }
}

// The IPv4 number parser; values past 2^32 saturate, which every caller
// treats as out of range anyway.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view part) {
    if (part.empty()) {
        return std::nullopt;
    }
    std::uint64_t radix = 10;
    if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
        part.remove_prefix(2);
        radix = 16;
    } else if (part.size() >= 2 && part[0] == '0') {
        part.remove_prefix(1);
        radix = 8;
    }
    std::uint64_t value = 0;
    for (const char c : part) {
        const int digit = hex_value(c);
        if (digit < 0 || static_cast<std::uint64_t>(digit) >= radix) {
            return std::nullopt;
        }
        value = value * radix + static_cast<std::uint64_t>(digit);
        value = value > (1ULL << 33) ? (1ULL << 33) : value;
    }
    return value;
}

bool ends_in_a_number(std::string_view host) {
    auto parts = split_dots(host);
    if (parts.back().empty()) {
        if (parts.size() == 1) {
            return false;
        }
        parts.pop_back();
    }
    const std::string_view last = parts.back();
    if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) {
        return true;
    }
    return parse_ipv4_number(last).has_value();
}

std::expected<std::string, std::string> parse_ipv4(std::string_view host) {
    const std::string error = "invalid IPv4 address";
    auto parts = split_dots(host);
    if (parts.back().empty() && parts.size() > 1) {
        parts.pop_back();
    }
    if (parts.size() > 4) {
        return std::unexpected(error);
    }
    std::vector<std::uint64_t> numbers;
    for (const auto part : parts) {
        const auto number = parse_ipv4_number(part);
        if (!number) {
            return std::unexpected(error);
        }
        numbers.push_back(*number);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] > 255) {
            return std::unexpected(error);
        }
    }
    if (numbers.back() >= (1ULL << (8 * (5 - numbers.size())))) {
        return std::unexpected(error);
    }
    std::uint64_t address = numbers.back();
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        address += numbers[i] << (8 * (3 - i));
    }
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += std::to_string((address >> shift) & 0xFF);
        if (shift > 0) {
            out.push_back('.');
        }
    }
    return out;
}

}  // namespace

bool in_encode_set(unsigned char byte, encode_set set) {
    if (byte < 0x20 || byte > 0x7E) {
        return true;
    }
    switch (set) {
        case encode_set::c0_control:
            return false;
        case encode_set::fragment:
            return std::string_view(" \"<>`").find(static_cast<char>(byte)) !=
                   std::string_view::npos;
        case encode_set::query:
            return std::string_view(" \"#<>").find(static_cast<char>(byte)) !=
                   std::string_view::npos;
        case encode_set::special_query:
            return std::string_view(" \"#<>'").find(static_cast<char>(byte)) !=
                   std::string_view::npos;
        case encode_set::path:
            return std::string_view(" \"#<>?^`{}").find(static_cast<char>(byte)) !=
                   std::string_view::npos;
        case encode_set::userinfo:
            return std::string_view(" \"#<>?^`{}/:;=@[\\]|").find(static_cast<char>(byte)) !=
                   std::string_view::npos;
    }
    return true;
}

void append_encoded(std::string& out, unsigned char byte, encode_set set) {
    if (in_encode_set(byte, set)) {
        out.push_back('%');
        out.push_back(k_hex_upper[byte >> 4]);
        out.push_back(k_hex_upper[byte & 0xF]);
    } else {
        out.push_back(static_cast<char>(byte));
    }
}

std::expected<std::string, std::string> parse_host(std::string_view input, bool opaque) {
    if (!input.empty() && input.front() == '[') {
        if (input.back() != ']' || input.size() < 2) {
            return std::unexpected(std::string("invalid IPv6 address"));
        }
        return parse_ipv6(input.substr(1, input.size() - 2));
    }
    if (opaque) {
        std::string out;
        for (const char c : input) {
            const auto byte = static_cast<unsigned char>(c);
            if (is_forbidden_host(byte)) {
                return std::unexpected(std::string("invalid domain character"));
            }
            append_encoded(out, byte, encode_set::c0_control);
        }
        return out;
    }
    auto ascii = domain_to_ascii(percent_decode(input));
    if (!ascii) {
        return ascii;
    }
    for (const char c : *ascii) {
        if (is_forbidden_domain(static_cast<unsigned char>(c))) {
            return std::unexpected(std::string("invalid domain character"));
        }
    }
    if (ends_in_a_number(*ascii)) {
        return parse_ipv4(*ascii);
    }
    return ascii;
}

std::string percent_decode(std::string_view input) {
    std::string out;
    out.reserve(input.size());
    for (std::size_t i = 0; i < input.size(); ++i) {
        if (input[i] == '%' && i + 2 < input.size() && hex_value(input[i + 1]) >= 0 &&
            hex_value(input[i + 2]) >= 0) {
            out.push_back(
                static_cast<char>(hex_value(input[i + 1]) * 16 + hex_value(input[i + 2])));
            i += 2;
        } else {
            out.push_back(input[i]);
        }
    }
    return out;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace brenwick::url_detail
