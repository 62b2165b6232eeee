#include "shell/logo.h"

#include <gtest/gtest.h>

#include <array>

namespace brenwick::shell {
namespace {

// The pixel under a point of the 128-unit drawing, at any size.
std::array<int, 4> at(const std::vector<std::uint8_t>& pixels, int size, double ux, double uy) {
    const auto x = static_cast<std::size_t>(ux * size / 128);
    const auto y = static_cast<std::size_t>(uy * size / 128);
    const std::size_t i = (y * static_cast<std::size_t>(size) + x) * 4;
    return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
}

TEST(Logo, IsTheBadgeWithCapAndTasselAtEverySize) {
    for (const int size : {16, 32, 48, 128, 256}) {
        SCOPED_TRACE(size);
        const auto pixels = logo_rgba(size);
        ASSERT_EQ(pixels.size(), static_cast<std::size_t>(size * size * 4));
        // Outside the rounded corners: transparent.
        EXPECT_EQ(at(pixels, size, 1, 1)[3], 0);
        EXPECT_EQ(at(pixels, size, 126, 126)[3], 0);
        // The board's middle: opaque white.
        EXPECT_EQ(at(pixels, size, 64, 48), (std::array<int, 4>{255, 255, 255, 255}));
        // The badge: opaque purple, lighter at the top left than at the bottom right.
        const auto light = at(pixels, size, 24, 20);
        const auto dark = at(pixels, size, 100, 110);
        EXPECT_EQ(light[3], 255);
        EXPECT_GT(light[2], light[1]);
        EXPECT_GT(light[0] + light[1] + light[2], dark[0] + dark[1] + dark[2]);
    }
    // The tassel's ball is yellow where there are pixels enough to show it.
    const auto big = logo_rgba(128);
    EXPECT_EQ(at(big, 128, 104, 90), (std::array<int, 4>{0xfb, 0xbf, 0x24, 255}));
}

TEST(Logo, EdgesAreAntialiased) {
    const auto pixels = logo_rgba(128);
    int partial = 0;
    for (std::size_t i = 3; i < pixels.size(); i += 4) partial += pixels[i] > 0 && pixels[i] < 255;
    EXPECT_GT(partial, 50);  // the rounded corners' edge
}

TEST(Logo, ANonPositiveSizeGivesOnePixel) {
    EXPECT_EQ(logo_rgba(0).size(), 4u);
    EXPECT_EQ(logo_rgba(-5).size(), 4u);
}

}  // namespace
}  // namespace brenwick::shell
