#pragma once

#include <app/car.h>
#include <assets/assets.h>
#include <toolkit/application.h>
#include <toolkit/canvas.h>
#include <toolkit/form.h>
#include <toolkit/headless/headless_platform.h>
#include <toolkit/image.h>

// A window with the desktop snapshot and the pane the car is drawn on, as the main window has
// them, at a size of the caller's choosing; the tests, the reference frames' maker and the
// benchmark draw on it.
struct CarScene {
    toolkit::headless::HeadlessPlatform platform;
    toolkit::Application app{platform};
    toolkit::Form* window = app.CreateForm<toolkit::Form>();
    toolkit::Image* background = window->Create<toolkit::Image>(window);
    toolkit::Image* pane = window->Create<toolkit::Image>(window);
    Car car{*background, *window};

    // Sizes the window and both images to the picture, takes it as the desktop snapshot and
    // shows it on the pane.
    void showDesktop(const toolkit::Canvas& picture) {
        const int width = picture.Width();
        const int height = picture.Height();
        for (toolkit::Control* c :
             {static_cast<toolkit::Control*>(window), static_cast<toolkit::Control*>(background),
              static_cast<toolkit::Control*>(pane)})
            c->SetBounds(0, 0, width, height);
        toolkit::Canvas& snapshot = background->GetCanvas();
        snapshot.SetSize(width, height);
        snapshot.BlockCopy(0, 0, width, height, picture, 0, 0);
        pane->GetCanvas().SetSize(width, height);
        pane->GetCanvas().BlockCopy(0, 0, width, height, snapshot, 0, 0);
    }

    // The car as the program starts it: state, tables, and the sprites from `off` and `on`.
    void startCar(const toolkit::Canvas& off, const toolkit::Canvas& on) {
        car.InitCarState();
        car.BuildAngleTables();
        car.CaptureSprites(off, on);
    }
    void startProgramsCar() { startCar(assets::carOff(), assets::carOn()); }
};
