#pragma once

#include <toolkit/types.h>

#include <array>

// A car sprite: 119 x 54 colours indexed [x][y], 0 meaning transparent, held column after
// column in one run of memory so that the drawing can address a pixel by one index.
class Sprite {
public:
    static constexpr int Width = 119;
    static constexpr int Height = 54;

    toolkit::Color* operator[](int x) { return pixels_.data() + x * Height; }
    const toolkit::Color* operator[](int x) const { return pixels_.data() + x * Height; }

    // Pixel x, y is element x * Height + y.
    const toolkit::Color* data() const { return pixels_.data(); }

private:
    std::array<toolkit::Color, Width * Height> pixels_{};
};
