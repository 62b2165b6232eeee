#include "common/base64.h"

namespace brenwick {
namespace {

// Decoding works in two regions. Everything before the final block of up to
// eight bytes may hold only alphabet symbols (an "=" there is misplaced
// whatever follows), so it is decoded quad by quad with shifted tables whose
// invalid entries carry a bit above the 24 data bits: one OR per quad tells
// whether any of its four bytes is bad. The final block, aligned to eight
// bytes from the start, is scanned byte by byte for the padding rules. The
// boundary is chosen so that every error is reported at the first offending
// byte and in the same order: length, bytes, padding, last symbol.

constexpr std::uint8_t k_invalid = 0xFF;
constexpr std::uint8_t k_pad = '=';
constexpr char k_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint32_t k_bad_bit = 1U << 24;

// Plain arrays, so that even an unoptimised build indexes them directly.
struct decode_tables {
    std::uint8_t value[256];
    std::uint32_t shifted[4][256];
};

constexpr decode_tables make_tables() {
    decode_tables t{};
    for (auto& v : t.value) {
        v = k_invalid;
    }
    for (std::uint8_t i = 0; i < 64; ++i) {
        t.value[static_cast<unsigned char>(k_alphabet[i])] = i;
    }
    for (std::size_t c = 0; c < 256; ++c) {
        for (std::size_t k = 0; k < 4; ++k) {
            const std::uint32_t shift = 18 - 6 * static_cast<std::uint32_t>(k);
            t.shifted[k][c] =
                t.value[c] == k_invalid ? k_bad_bit : std::uint32_t{t.value[c]} << shift;
        }
    }
    return t;
}

constexpr decode_tables k_tables = make_tables();

std::string invalid_byte(std::size_t offset, std::uint8_t byte) {
    return "Invalid byte " + std::to_string(byte) + ", offset " + std::to_string(offset) + ".";
}

bool is_symbol(std::uint8_t byte) {
    return k_tables.value[byte] != k_invalid;
}

// Returns the error for the first bad byte of a quad known to hold one.
std::string quad_error(const std::uint8_t* in, std::size_t offset) {
    for (std::size_t k = 0; k < 4; ++k) {
        if (!is_symbol(in[k])) {
            return invalid_byte(offset + k, in[k]);
        }
    }
    return invalid_byte(offset, in[0]);
}

// Decodes `count` bytes (a multiple of four) of symbols only into `out`.
// Returns the failing quad's offset relative to `in`, or `count` on success.
std::size_t decode_body(const std::uint8_t* in, std::size_t count, std::uint8_t* out) {
    const std::uint32_t* s0 = k_tables.shifted[0];
    const std::uint32_t* s1 = k_tables.shifted[1];
    const std::uint32_t* s2 = k_tables.shifted[2];
    const std::uint32_t* s3 = k_tables.shifted[3];
    const std::uint8_t* const begin = in;
    const std::uint8_t* const end = in + count;
    for (; in != end; in += 4, out += 3) {
        const std::uint32_t word = s0[in[0]] | s1[in[1]] | s2[in[2]] | s3[in[3]];
        if (word & k_bad_bit) {
            break;
        }
        out[0] = static_cast<std::uint8_t>(word >> 16);
        out[1] = static_cast<std::uint8_t>(word >> 8);
        out[2] = static_cast<std::uint8_t>(word);
    }
    return static_cast<std::size_t>(in - begin);
}

// Scans the final block: symbols, then "=" only at the third or fourth place
// of a quad and only up to the end. Appends the decoded bytes to `out`.
std::expected<void, std::string> decode_tail(const std::uint8_t* in, std::size_t count,
                                             std::size_t start, std::vector<std::uint8_t>& out) {
    std::uint64_t bits = 0;
    std::size_t symbols = 0;
    std::size_t padding = 0;
    std::size_t first_pad = 0;
    std::uint8_t last_symbol = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t byte = in[i];
        if (byte == k_pad) {
            if (i % 4 < 2) {
                return std::unexpected(invalid_byte(start + (padding > 0 ? first_pad : i), byte));
            }
            if (padding++ == 0) {
                first_pad = i;
            }
            continue;
        }
        if (padding > 0) {
            return std::unexpected(invalid_byte(start + first_pad, k_pad));
        }
        if (!is_symbol(byte)) {
            return std::unexpected(invalid_byte(start + i, byte));
        }
        last_symbol = byte;
        bits |= std::uint64_t{k_tables.value[byte]} << (58 - 6 * symbols);
        ++symbols;
    }
    if ((padding + symbols) % 4 != 0) {
        return std::unexpected(std::string("Invalid padding"));
    }
    // Whole bytes carried by the symbols; the bits below them must be zero.
    const std::size_t used_bits = symbols * 6 / 8 * 8;
    const std::uint64_t unused_mask = used_bits == 64 ? 0 : ~std::uint64_t{0} >> used_bits;
    if ((bits & unused_mask) != 0) {
        return std::unexpected("Invalid last symbol " + std::to_string(last_symbol) + ", offset " +
                               std::to_string(start + symbols - 1) + ".");
    }
    for (std::size_t b = 0; b < used_bits / 8; ++b) {
        out.push_back(static_cast<std::uint8_t>(bits >> (56 - 8 * b)));
    }
    return {};
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> decode_base64(std::string_view text) {
    const auto* in = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::size_t size = text.size();
    if (size % 4 == 1) {
        // A stray trailing byte (a line break, most often) names itself.
        const std::uint8_t last = in[size - 1];
        if (last != k_pad && !is_symbol(last)) {
            return std::unexpected(invalid_byte(size - 1, last));
        }
        return std::unexpected(std::string("Encoded text cannot have a 6-bit remainder."));
    }
    const std::size_t tail = size % 8 == 0 ? (size == 0 ? 0 : 8) : size % 8;
    const std::size_t body = size - tail;

    std::vector<std::uint8_t> out;
    out.reserve(body / 4 * 3 + 6);
    out.resize(body / 4 * 3);
    const std::size_t stopped = decode_body(in, body, out.data());
    if (stopped != body) {
        return std::unexpected(quad_error(in + stopped, stopped));
    }
    if (auto done = decode_tail(in + body, tail, body, out); !done) {
        return std::unexpected(std::move(done.error()));
    }
    return out;
}

std::string encode_base64(const std::uint8_t* data, std::size_t size) {
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        const std::uint32_t word =
            (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8) | data[i + 2];
        out.push_back(k_alphabet[(word >> 18) & 63]);
        out.push_back(k_alphabet[(word >> 12) & 63]);
        out.push_back(k_alphabet[(word >> 6) & 63]);
        out.push_back(k_alphabet[word & 63]);
    }
    if (const std::size_t rest = size - i; rest > 0) {
        const std::uint32_t word =
            (std::uint32_t{data[i]} << 16) | (rest == 2 ? std::uint32_t{data[i + 1]} << 8 : 0);
        out.push_back(k_alphabet[(word >> 18) & 63]);
        out.push_back(k_alphabet[(word >> 12) & 63]);
        out.push_back(rest == 2 ? k_alphabet[(word >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

}  // namespace brenwick
