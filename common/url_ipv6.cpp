#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "common/url_host.h"

namespace brenwick::url_detail {
namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

using pieces = std::array<std::uint16_t, 8>;

// The dotted IPv4 tail of an IPv6 address, written into two pieces.
bool parse_ipv4_tail(std::string_view input, std::size_t pointer, pieces& address,
                     std::size_t& piece_index) {
    if (piece_index > 6) {
        return false;
    }
    int numbers_seen = 0;
    while (pointer < input.size()) {
        int value = -1;
        if (numbers_seen > 0) {
            if (input[pointer] != '.' || numbers_seen >= 4) {
                return false;
            }
            ++pointer;
        }
        if (pointer >= input.size() || !is_digit(input[pointer])) {
            return false;
        }
        while (pointer < input.size() && is_digit(input[pointer])) {
            const int number = input[pointer] - '0';
            if (value == 0) {
                return false;
            }
            value = value < 0 ? number : value * 10 + number;
            if (value > 255) {
                return false;
            }
            ++pointer;
        }
        address[piece_index] = static_cast<std::uint16_t>(address[piece_index] * 0x100 + value);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) {
            ++piece_index;
        }
    }
    return numbers_seen == 4;
}

// The standard's IPv6 parser; false on any failure.
bool parse_pieces(std::string_view input, pieces& address) {
    std::size_t piece_index = 0;
    std::optional<std::size_t> compress;
    std::size_t pointer = 0;
    const auto at = [&](std::size_t i) { return i < input.size() ? input[i] : '\0'; };
    if (at(0) == ':') {
        if (at(1) != ':') {
            return false;
        }
        pointer = 2;
        compress = ++piece_index;
    }
    while (pointer < input.size()) {
        if (piece_index == 8) {
            return false;
        }
        if (input[pointer] == ':') {
            if (compress) {
                return false;
            }
            ++pointer;
            compress = ++piece_index;
            continue;
        }
        std::uint32_t value = 0;
        std::size_t length = 0;
        while (length < 4 && hex_value(at(pointer)) >= 0) {
            value = value * 0x10 + static_cast<std::uint32_t>(hex_value(at(pointer)));
            ++pointer;
            ++length;
        }
        if (at(pointer) == '.') {
            if (length == 0) {
                return false;
            }
            if (!parse_ipv4_tail(input, pointer - length, address, piece_index)) {
                return false;
            }
            pointer = input.size();
            break;
        }
        if (at(pointer) == ':') {
            ++pointer;
            if (pointer >= input.size()) {
                return false;
            }
        } else if (pointer < input.size()) {
            return false;
        }
        address[piece_index++] = static_cast<std::uint16_t>(value);
    }
    if (compress) {
        std::size_t swaps = piece_index - *compress;
        piece_index = 7;
        while (piece_index != 0 && swaps > 0) {
            std::swap(address[piece_index], address[*compress + swaps - 1]);
            --piece_index;
            --swaps;
        }
    } else if (piece_index != 8) {
        return false;
    }
    return true;
}

std::string serialize(const pieces& address) {
    // The first longest run of two or more zero pieces becomes "::".
    std::size_t best_start = 8;
    std::size_t best_length = 1;
    for (std::size_t i = 0; i < 8;) {
        std::size_t j = i;
        while (j < 8 && address[j] == 0) {
            ++j;
        }
        if (j - i > best_length) {
            best_start = i;
            best_length = j - i;
        }
        i = j == i ? i + 1 : j;
    }
    static constexpr char k_hex[] = "0123456789abcdef";
    std::string out = "[";
    bool ignore0 = false;
    for (std::size_t i = 0; i < 8; ++i) {
        if (ignore0 && address[i] == 0) {
            continue;
        }
        ignore0 = false;
        if (i == best_start) {
            out += i == 0 ? "::" : ":";
            ignore0 = true;
            continue;
        }
        std::string piece;
        for (std::uint16_t v = address[i];; v = static_cast<std::uint16_t>(v >> 4)) {
            piece.insert(piece.begin(), k_hex[v & 0xF]);
            if (v < 0x10) {
                break;
            }
        }
        out += piece;
        if (i != 7) {
            out.push_back(':');
        }
    }
    out.push_back(']');
    return out;
}

}  // namespace

std::expected<std::string, std::string> parse_ipv6(std::string_view input) {
    pieces address{};
    if (!parse_pieces(input, address)) {
        return std::unexpected(std::string("invalid IPv6 address"));
    }
    return serialize(address);
}

}  // namespace brenwick::url_detail
