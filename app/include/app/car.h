#pragma once

#include <app/car_box.h>
#include <app/sprite.h>
#include <toolkit/canvas.h>
#include <toolkit/control.h>
#include <toolkit/image.h>

#include <array>
#include <cstdint>
#include <memory>

class TurnedSprite;

// The car: where it is and how it moves, the sine and cosine tables by angle index, the two
// sprites, and the drawing of one frame over the desktop snapshot.
//
// Everything starts at zero, as the plain variables it stands for do, until InitCarState,
// BuildAngleTables and CaptureSprites give it its start state.
class Car {
public:
    static constexpr int SpriteWidth = Sprite::Width;
    static constexpr int SpriteHeight = Sprite::Height;
    // Angle indices 0 to 360: index 360 is a little more than a full turn, not index 0.
    static constexpr int AngleCount = 361;

    // `background` holds the desktop snapshot that every frame restores; `window` is the pane
    // whose current size the restore covers.
    Car(toolkit::Image& background, const toolkit::Control& window);
    ~Car();

    // Not limited to the pane, and wider than int: driving one way for weeks must not overflow.
    // MoveCar holds them within +-CarLimit, far beyond any screen, so every step stays exact.
    std::int64_t CarX = 0;
    std::int64_t CarY = 0;
    static constexpr std::int64_t CarLimit = std::int64_t{1} << 40;
    int Heading = 0;
    int TurnRate = 0;
    int Direction = 0;
    int StepLength = 0;
    // True draws the lamp-off colours.
    bool LampPhase = false;
    int InitTicks = 0;

    std::array<float, AngleCount> SinTable{};
    std::array<float, AngleCount> CosTable{};

    // SpriteOff is also the transparency mask in both lamp phases.
    Sprite SpriteOff{};
    Sprite SpriteOn{};

    void InitCarState();
    void BuildAngleTables();
    // Copies the two car pictures into the sprites, leaving out every pixel that touches black
    // so the blended edge of the artwork never shows on the desktop.
    void CaptureSprites(const toolkit::Canvas& carOff, const toolkit::Canvas& carOn);
    // Turns, steps and draws the car; while it is wholly off the pane, a marker at the pane's
    // edge points the way to it.
    void MoveCar(toolkit::Image& Target);
    // Restores the pane and draws the car turned by Angle, centred on X, Y. Angles outside 0 to
    // 359 are taken modulo 360; any X and Y are safe, and what falls off the pane is clipped.
    void DrawCar(toolkit::Image& Target, int X, int Y, int Angle);

    // The working values DrawCar uses for Angle.
    CarBox turnedBox(int Angle) const;

private:
    const TurnedSprite& turnedSprite(const CarBox& box);
    void drawFrame(toolkit::Image& Target, std::int64_t X, std::int64_t Y, int Angle,
                   bool markOffPane);
    // Whether any of the car landed on the pane.
    bool drawTurned(toolkit::Canvas& pane, const TurnedSprite& turned, bool mirrored,
                    std::int64_t X, std::int64_t Y) const;

    toolkit::Image& background_;
    const toolkit::Control& window_;
    // What each folded angle 0 to 180 needs beyond the sprites, made on its first drawing.
    std::array<std::unique_ptr<TurnedSprite>, 181> turned_;
};
