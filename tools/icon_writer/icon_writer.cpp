// brenwick-icon-writer OUT.ico
//
// Writes the logo (shell/logo.h) as a Windows icon with 16, 24, 32, 48, 64,
// 128 and 256 pixel images: 32-bit colour with alpha, uncompressed.
#include <cstdint>
#include <cstdio>
#include <fstream>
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
            const std::size_t i = (static_cast<std::size_t>(y) * n + static_cast<std::size_t>(x)) * 4;
            out.insert(out.end(), {rgba[i + 2], rgba[i + 1], rgba[i], rgba[i + 3]});
        }
    }
    out.insert(out.end(), static_cast<std::size_t>(mask_row) * n, 0);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: brenwick-icon-writer OUT.ico\n", stderr);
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
    std::ofstream out(argv[1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    return out.good() ? 0 : 1;
}
