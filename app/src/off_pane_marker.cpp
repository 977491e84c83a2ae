#include "off_pane_marker.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Far enough in from the edge that the whole arrow, its outline included, is on the pane.
constexpr double inset = 14;
constexpr double tipLength = 10;
constexpr double tailLength = 8;
constexpr double halfWidth = 8;
// The outline is the same arrow, larger: a dark rim keeps the yellow plain on a pale desktop.
constexpr double outlineScale = 1.35;

constexpr toolkit::Color fill = 0x0000E0FFu; // amber
constexpr toolkit::Color outline = 0x00202020u;

struct Point {
    double x;
    double y;
};

double cross(Point o, Point a, Point b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

bool inside(const std::array<Point, 3>& t, Point p) {
    const double d1 = cross(t[0], t[1], p);
    const double d2 = cross(t[1], t[2], p);
    const double d3 = cross(t[2], t[0], p);
    const bool negative = d1 < 0 || d2 < 0 || d3 < 0;
    const bool positive = d1 > 0 || d2 > 0 || d3 > 0;
    return !(negative && positive);
}

void fillTriangle(toolkit::Canvas& pane, const std::array<Point, 3>& t, toolkit::Color color) {
    const auto [minX, maxX] = std::minmax({t[0].x, t[1].x, t[2].x});
    const auto [minY, maxY] = std::minmax({t[0].y, t[1].y, t[2].y});
    for (int y = static_cast<int>(std::floor(minY)); y <= static_cast<int>(std::ceil(maxY)); ++y)
        for (int x = static_cast<int>(std::floor(minX)); x <= static_cast<int>(std::ceil(maxX));
             ++x)
            if (inside(t, {x + 0.5, y + 0.5}))
                pane.SetPixel(x, y, color);
}

std::array<Point, 3> arrow(Point at, Point along, double scale) {
    const Point across{-along.y, along.x};
    const Point tip{at.x + along.x * tipLength * scale, at.y + along.y * tipLength * scale};
    const Point tail{at.x - along.x * tailLength * scale, at.y - along.y * tailLength * scale};
    return {tip,
            Point{tail.x + across.x * halfWidth * scale, tail.y + across.y * halfWidth * scale},
            Point{tail.x - across.x * halfWidth * scale, tail.y - across.y * halfWidth * scale}};
}

} // namespace

void drawOffPaneMarker(toolkit::Canvas& pane, std::int64_t carX, std::int64_t carY) {
    // In double: positions reach far beyond int, and the direction needs no more than a
    // double's precision.
    if (pane.Width() <= 2 * inset || pane.Height() <= 2 * inset)
        return;
    const Point car{static_cast<double>(carX), static_cast<double>(carY)};
    const Point at{std::clamp(car.x, inset, pane.Width() - 1 - inset),
                   std::clamp(car.y, inset, pane.Height() - 1 - inset)};
    const double length = std::hypot(car.x - at.x, car.y - at.y);
    if (!(length > 0))
        return;
    const Point along{(car.x - at.x) / length, (car.y - at.y) / length};
    fillTriangle(pane, arrow(at, along, outlineScale), outline);
    fillTriangle(pane, arrow(at, along, 1.0), fill);
}
