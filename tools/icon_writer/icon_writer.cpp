// brenwick-icon-writer OUT.ico
// brenwick-icon-writer --png SIZE OUT.png
//
// Writes the logo (shell/logo.h) as a Windows icon with 16, 24, 32, 48, 64,
// 128 and 256 pixel images (32-bit colour with alpha, uncompressed), or as
// one PNG image of SIZE pixels (8-bit RGBA, stored without compression) for
// the Linux icon theme.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string_view>
#include <vector>

#include "shell/logo.h"

namespace {

void put16(std::vector<std::uint8_t>& out, unsigned value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xff));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xff));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    put16(out, value & 0xffff);
    put16(out, value >> 16);
}

// One image: a BITMAPINFOHEADER, the colour rows from the bottom up (BGRA),
// and an all-clear AND mask (the alpha channel decides).
std::vector<std::uint8_t> image(int size) {
    const auto rgba = brenwick::shell::logo_rgba(size);
    const auto n = static_cast<std::uint32_t>(size);
    const std::uint32_t mask_row = ((n + 31) / 32) * 4;
    std::vector<std::uint8_t> out;
    put32(out, 40);
    put32(out, n);
    put32(out, n * 2);  // colour and mask together
    put16(out, 1);
    put16(out, 32);
    put32(out, 0);
    put32(out, n * n * 4 + mask_row * n);
    for (int i = 0; i < 4; ++i) put32(out, 0);
    for (int y = size - 1; y >= 0; --y) {
        for (int x = 0; x < size; ++x) {
            const std::size_t i =
                (static_cast<std::size_t>(y) * n + static_cast<std::size_t>(x)) * 4;
            out.insert(out.end(), {rgba[i + 2], rgba[i + 1], rgba[i], rgba[i + 3]});
        }
    }
    out.insert(out.end(), static_cast<std::size_t>(mask_row) * n, 0);
    return out;
}

void put32_big(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.insert(out.end(),
               {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
                static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)});
}

std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320U ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xffffffffU;
    for (std::size_t i = 0; i < size; ++i) c = table[(c ^ data[i]) & 0xff] ^ (c >> 8);
    return c ^ 0xffffffffU;
}

void png_chunk(std::vector<std::uint8_t>& out, std::string_view type,
               const std::vector<std::uint8_t>& data) {
    put32_big(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    put32_big(out, crc32(out.data() + start, out.size() - start));
}

// A zlib stream of stored (uncompressed) deflate blocks.
std::vector<std::uint8_t> zlib_stored(const std::vector<std::uint8_t>& raw) {
    std::vector<std::uint8_t> out{0x78, 0x01};
    std::size_t at = 0;
    do {
        const std::size_t n = std::min<std::size_t>(raw.size() - at, 65535);
        const bool last = at + n == raw.size();
        out.push_back(last ? 1 : 0);
        put16(out, static_cast<unsigned>(n));
        put16(out, static_cast<unsigned>(~n & 0xffff));
        out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                   raw.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
    } while (at < raw.size());
    std::uint32_t a = 1, b = 0;
    for (const auto byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    put32_big(out, (b << 16) | a);
    return out;
}

std::vector<std::uint8_t> png(int size) {
    const auto rgba = brenwick::shell::logo_rgba(size);
    const auto n = static_cast<std::size_t>(size);
    std::vector<std::uint8_t> raw;
    for (std::size_t y = 0; y < n; ++y) {
        raw.push_back(0);  // no filter
        raw.insert(raw.end(), rgba.begin() + static_cast<std::ptrdiff_t>(y * n * 4),
                   rgba.begin() + static_cast<std::ptrdiff_t>((y + 1) * n * 4));
    }
    std::vector<std::uint8_t> header;
    put32_big(header, static_cast<std::uint32_t>(size));
    put32_big(header, static_cast<std::uint32_t>(size));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, deflate, no interlace
    std::vector<std::uint8_t> file{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    png_chunk(file, "IHDR", header);
    png_chunk(file, "IDAT", zlib_stored(raw));
    png_chunk(file, "IEND", {});
    return file;
}

bool write_file(const char* path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return out.good();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string_view(argv[1]) == "--png") {
        const std::string_view text(argv[2]);
        int size = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), size);
        if (error != std::errc() || end != text.data() + text.size() || size < 1 || size > 1024) {
            std::fputs("brenwick-icon-writer: SIZE must be 1 to 1024\n", stderr);
            return 2;
        }
        return write_file(argv[3], png(size)) ? 0 : 1;
    }
    if (argc != 2) {
        std::fputs("usage: brenwick-icon-writer OUT.ico | --png SIZE OUT.png\n", stderr);
        return 2;
    }
    const std::vector<int> sizes{16, 24, 32, 48, 64, 128, 256};
    std::vector<std::vector<std::uint8_t>> images;
    for (const int size : sizes) images.push_back(image(size));
    std::vector<std::uint8_t> file;
    put16(file, 0);
    put16(file, 1);  // an icon
    put16(file, static_cast<unsigned>(sizes.size()));
    auto offset = static_cast<std::uint32_t>(6 + 16 * sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const auto side = static_cast<std::uint8_t>(sizes[i] >= 256 ? 0 : sizes[i]);
        file.insert(file.end(), {side, side, 0, 0});
        put16(file, 1);
        put16(file, 32);
        put32(file, static_cast<std::uint32_t>(images[i].size()));
        put32(file, offset);
        offset += static_cast<std::uint32_t>(images[i].size());
    }
    for (const auto& data : images) file.insert(file.end(), data.begin(), data.end());
    return write_file(argv[1], file) ? 0 : 1;
}
