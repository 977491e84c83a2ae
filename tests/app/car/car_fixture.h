#pragma once

#include <app/car.h>
#include <toolkit/application.h>
#include <toolkit/form.h>
#include <toolkit/headless/headless_platform.h>
#include <toolkit/image.h>

#include <gtest/gtest.h>

#include <functional>

// A window with the desktop snapshot and the pane the car is drawn on, as the main window has
// them, at a size of the test's choosing.
class CarFixture : public ::testing::Test {
protected:
    toolkit::headless::HeadlessPlatform platform;
    toolkit::Application app{platform};
    toolkit::Form* window = app.CreateForm<toolkit::Form>();
    toolkit::Image* background = window->Create<toolkit::Image>(window);
    toolkit::Image* pane = window->Create<toolkit::Image>(window);
    Car car{*background, *window};

    // Sizes the window and both images, fills the snapshot with a pattern and shows it on the
    // pane. Each pattern pixel differs from its neighbours and has a top byte that no colour
    // of the car has, so every pixel a drawing writes shows.
    void makePane(int width, int height) {
        for (toolkit::Control* c :
             {static_cast<toolkit::Control*>(window), static_cast<toolkit::Control*>(background),
              static_cast<toolkit::Control*>(pane)})
            c->SetBounds(0, 0, width, height);
        toolkit::Canvas& snapshot = background->GetCanvas();
        snapshot.SetSize(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                snapshot.SetPixel(x, y, patternAt(x, y));
        pane->GetCanvas().SetSize(width, height);
        pane->GetCanvas().BlockCopy(0, 0, width, height, snapshot, 0, 0);
    }

    static toolkit::Color patternAt(int x, int y) {
        return 0x01000000u | (static_cast<toolkit::Color>(x) << 12) |
               static_cast<toolkit::Color>(y);
    }

    // The car as the program starts it: state, tables, and the sprites from `off` and `on`.
    void startCar(const toolkit::Canvas& off, const toolkit::Canvas& on) {
        car.InitCarState();
        car.BuildAngleTables();
        car.CaptureSprites(off, on);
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
