/*
 * Rasterises the logo from plain geometry at the size asked for. For each pixel logo_rgba maps a
 * grid of sample points onto the drawing square and asks paint for the colour at each; paint tests
 * the shapes from back to front, so a later one covers an earlier one. The mean of the covered
 * samples gives the colour and their share gives the alpha, which smooths the edges.
 */
#include "shell/logo.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace brenwick::shell {
namespace {

// The drawing lives on a 128-unit square.
constexpr double k_units = 128.0;

struct point {
    double x;
    double y;
};

struct colour {
    double r, g, b;
};

constexpr colour k_white{1.0, 1.0, 1.0};
constexpr colour k_yellow{0xfb / 255.0, 0xbf / 255.0, 0x24 / 255.0};
constexpr colour k_light{0x8b / 255.0, 0x5c / 255.0, 0xf6 / 255.0};
constexpr colour k_dark{0x4c / 255.0, 0x1d / 255.0, 0x95 / 255.0};

// Even-odd rule.
bool inside_polygon(point p, const std::vector<point>& polygon) {
    bool inside = false;
    // j trails i by one and starts at the last vertex, so the closing edge is tested too.
    for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const point a = polygon[i];
        const point b = polygon[j];
        // An edge counts when its ends lie on different sides of the point's height and it crosses
        // that height to the right of the point. A horizontal edge fails the first test, so the
        // division never meets a zero.
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

// The badge: a square inset by 4 with corners of radius 26.
bool inside_badge(point p) {
    const double a = 4.0;
    const double b = k_units - 4.0;
    const double radius = 26.0;
    if (p.x < a || p.x > b || p.y < a || p.y > b)
        return false;
    // Clamping to 30..98 finds the nearest point of the inner square, from which the badge reaches
    // 26 units. For (4, 64) that is (30, 64), and 676 <= 676 is inside; for the corner (4, 4) it
    // is (30, 30), and 1352 is outside.
    const double cx = std::clamp(p.x, a + radius, b - radius);
    const double cy = std::clamp(p.y, a + radius, b - radius);
    return (p.x - cx) * (p.x - cx) + (p.y - cy) * (p.y - cy) <= radius * radius;
}

const std::vector<point>& board() {
    static const std::vector<point> shape{{64, 28}, {112, 50}, {64, 72}, {16, 50}};
    return shape;
}

// The cap: straight sides and a curved (cubic) lower edge.
const std::vector<point>& cap() {
    static const std::vector<point> shape = [] {
        std::vector<point> s{{36, 62}, {36, 88}};
        const std::array<point, 4> curve{{{36, 88}, {50, 102}, {78, 102}, {92, 88}}};
        // Starts at 1 because the curve's first point, (36, 88), is already in the list. Halfway,
        // at i = 12, it reaches (64, 98.5), and i = 24 ends on (92, 88).
        for (int i = 1; i <= 24; ++i) {
            const double t = i / 24.0;
            const double u = 1 - t;
            s.push_back({u * u * u * curve[0].x + 3 * u * u * t * curve[1].x +
                             3 * u * t * t * curve[2].x + t * t * t * curve[3].x,
                         u * u * u * curve[0].y + 3 * u * u * t * curve[1].y +
                             3 * u * t * t * curve[2].y + t * t * t * curve[3].y});
        }
        s.push_back({92, 62});
        // The upper edge dips to y = 75, just below the board's lowest corner at (64, 72), so a
        // strip of the badge shows between the two white shapes.
        s.push_back({64, 75});
        return s;
    }();
    return shape;
}

// What covers one point, drawn in order; none outside the badge.
bool paint(point p, colour& out) {
    if (!inside_badge(p))
        return false;
    // The badge's gradient runs from the top-left corner to the bottom-right.
    const double t = std::clamp((p.x + p.y) / (2 * k_units), 0.0, 1.0);
    out = {k_light.r + (k_dark.r - k_light.r) * t, k_light.g + (k_dark.g - k_light.g) * t,
           k_light.b + (k_dark.b - k_light.b) * t};
    if (inside_polygon(p, board()) || inside_polygon(p, cap()))
        out = k_white;
    const bool cord = p.x >= 102 && p.x <= 106 && p.y >= 54 && p.y <= 86;
    // A disc of radius 6 around (104, 90). It begins at y = 84 and so overlaps the cord, which
    // ends at 86.
    const bool tassel = (p.x - 104) * (p.x - 104) + (p.y - 90) * (p.y - 90) <= 36;
    if (cord || tassel)
        out = k_yellow;
    return true;
}

std::uint8_t byte(double value) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
}

}  // namespace

std::vector<std::uint8_t> logo_rgba(int size) {
    // A size of 0 or less becomes 1, which keeps the division below defined.
    size = std::clamp(size, 1, 1024);
    constexpr int k_samples = 4;  // per side of a pixel
    const double unit = k_units / size;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size) *
                                     static_cast<std::size_t>(size) * 4);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            double r = 0, g = 0, b = 0;
            int covered = 0;
            for (int sy = 0; sy < k_samples; ++sy) {
                for (int sx = 0; sx < k_samples; ++sx) {
                    // Samples sit at the centres of a 4 x 4 grid, at 0.125, 0.375, 0.625 and 0.875
                    // of a pixel. At size 64 a pixel is 2 units wide, so the first sample of
                    // column 10 has x = 10.125 * 2 = 20.25.
                    const point p{(x + (sx + 0.5) / k_samples) * unit,
                                  (y + (sy + 0.5) / k_samples) * unit};
                    colour c{};
                    if (paint(p, c)) {
                        r += c.r;
                        g += c.g;
                        b += c.b;
                        ++covered;
                    }
                }
            }
            auto* out = &pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(size) +
                                 static_cast<std::size_t>(x)) *
                                4];
            // The vector starts zeroed, so skipping is enough, and it avoids a division by zero.
            if (covered == 0)
                continue;  // transparent black
            // Dividing by the covered samples, not by all 16, keeps the colour free of the empty
            // ones: 8 white samples give 255, 255, 255 with alpha 0.5, stored as 128.
            out[0] = byte(r / covered);
            out[1] = byte(g / covered);
            out[2] = byte(b / covered);
            out[3] = byte(static_cast<double>(covered) / (k_samples * k_samples));
        }
    }
    return pixels;
}

}  // namespace brenwick::shell
