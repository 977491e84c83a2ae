#pragma once

#include "car_scene.h"

#include <gtest/gtest.h>

#include <functional>

// The car's scene as a test fixture, with a snapshot in which every drawn pixel shows.
class CarFixture : public ::testing::Test, public CarScene {
protected:
    // Sizes the window and both images, fills the snapshot with a pattern and shows it on the
    // pane. Each pattern pixel differs from its neighbours and has a top byte that no colour
    // of the car has, so every pixel a drawing writes shows.
    void makePane(int width, int height) {
        toolkit::Canvas picture(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                picture.SetPixel(x, y, patternAt(x, y));
        showDesktop(picture);
    }

    static toolkit::Color patternAt(int x, int y) {
        return 0x01000000u | (static_cast<toolkit::Color>(x) << 12) |
               static_cast<toolkit::Color>(y);
    }

    // Every sprite element opaque, each with its own colour (lamp-on colours differ).
    void fillSprites() {
        for (int x = 0; x < Car::SpriteWidth; ++x)
            for (int y = 0; y < Car::SpriteHeight; ++y) {
                car.SpriteOff[x][y] = spriteColor(x, y, false);
                car.SpriteOn[x][y] = spriteColor(x, y, true);
            }
    }
    static toolkit::Color spriteColor(int x, int y, bool on) {
        return (on ? 0x800000u : 0x400000u) | static_cast<toolkit::Color>(x << 8 | y);
    }

    const toolkit::Canvas& paneCanvas() { return pane->GetCanvas(); }

    // Calls `visit(x, y, colour)` for every pane pixel that differs from the snapshot.
    void forEachDrawn(const std::function<void(int, int, toolkit::Color)>& visit) {
        const toolkit::Canvas& p = pane->GetCanvas();
        for (int y = 0; y < p.Height(); ++y)
            for (int x = 0; x < p.Width(); ++x)
                if (p.Pixel(x, y) != patternAt(x, y))
                    visit(x, y, p.Pixel(x, y));
    }
};
