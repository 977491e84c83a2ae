/*
 * Checks how CaptureSprites turns two pictures into SpriteOff and SpriteOn: an element becomes 0
 * when its own pixel or one of its eight neighbours is exactly black, and otherwise keeps the
 * pixel's colour. The first tests paint small pictures with a few black pixels and read elements
 * back; the last one captures the embedded bitmaps. Zero in SpriteOff means transparent to the
 * drawing, so an error here changes the car's outline.
 */
#include "car_fixture.h"

#include <assets/assets.h>

#include <vector>

namespace {

using toolkit::Canvas;
using toolkit::Color;
using toolkit::rgb;

constexpr Color paint = rgb(200, 30, 40);
constexpr Color white = rgb(255, 255, 255);

struct Pixel {
    int x, y;
    Color color;
};

Canvas picture(Color fill, const std::vector<Pixel>& pixels) {
    Canvas c(Car::SpriteWidth, Car::SpriteHeight, fill);
    for (const Pixel& p : pixels)
        c.SetPixel(p.x, p.y, p.color);
    return c;
}

using CaptureSprites = CarFixture;

TEST_F(CaptureSprites, LeavesOutEveryPixelThatTouchesBlack) {
    struct Case {
        const char* what;
        Canvas picture;
        std::vector<Pixel> expected; // sprite elements after capture
    };
    // The sprite is 119 by 54, so black at (117, 52) also clears the last element (118, 53), while
    // (118, 50) is two rows away and stays. Points two steps from a black pixel mark where the
    // erosion must stop.
    const Case cases[] = {
        {"a pixel whose corner neighbour is black",
         picture(paint, {{0, 0, 0}}),
         {{1, 1, 0}, {2, 1, paint}, {1, 2, paint}, {2, 2, paint}}},
        {"a pixel whose only black neighbour is diagonal",
         picture(paint, {{50, 20, 0}}),
         {{51, 21, 0},
          {49, 19, 0},
          {51, 19, 0},
          {49, 21, 0},
          {50, 20, 0},
          {52, 21, paint},
          {51, 22, paint}}},
        {"an almost black pixel, which is not black",
         picture(paint, {{60, 30, rgb(1, 1, 1)}}),
         {{60, 30, rgb(1, 1, 1)}, {61, 31, paint}, {59, 29, paint}}},
        {"a lone pixel on black", picture(0, {{40, 25, white}}), {{40, 25, 0}}},
        {"black just inside the bottom right corner",
         picture(paint, {{117, 52, 0}}),
         {{118, 53, 0}, {118, 51, 0}, {116, 53, 0}, {118, 50, paint}, {115, 53, paint}}},
    };
    for (const Case& c : cases) {
        // A fresh Car for each case keeps elements captured from an earlier picture from passing
        // for this one's.
        Car fresh{*background, *window};
        fresh.CaptureSprites(c.picture, c.picture);
        for (const Pixel& e : c.expected) {
            EXPECT_EQ(fresh.SpriteOff[e.x][e.y], e.color) << c.what << " at " << e.x << "," << e.y;
            EXPECT_EQ(fresh.SpriteOn[e.x][e.y], e.color) << c.what << " at " << e.x << "," << e.y;
        }
    }
}

// Beyond the right and bottom edges counts as car; column 0 and row 0 are never captured.
TEST_F(CaptureSprites, WithoutBlackKeepsEverythingButColumnZeroAndRowZero) {
    // spriteColor sets bit 0x400000, so not even (0, 0) is black and the zeros expected below come
    // from the border rule alone.
    Canvas off(Car::SpriteWidth, Car::SpriteHeight);
    for (int x = 0; x < Car::SpriteWidth; ++x)
        for (int y = 0; y < Car::SpriteHeight; ++y)
            off.SetPixel(x, y, spriteColor(x, y, false));
    car.CaptureSprites(off, picture(white, {}));
    for (int x = 0; x < Car::SpriteWidth; ++x)
        for (int y = 0; y < Car::SpriteHeight; ++y) {
            const bool kept = x >= 1 && y >= 1;
            ASSERT_EQ(car.SpriteOff[x][y], kept ? spriteColor(x, y, false) : 0u) << x << "," << y;
            ASSERT_EQ(car.SpriteOn[x][y], kept ? white : 0u) << x << "," << y;
        }
}

TEST_F(CaptureSprites, ErodesEachSpriteByItsOwnPicture) {
    // Black at (30, 30) is in the lamp-off picture only, so element (31, 31) is cleared there and
    // stays white in the other; (80, 20) does the reverse.
    car.CaptureSprites(picture(paint, {{30, 30, 0}}), picture(white, {{80, 20, 0}}));
    EXPECT_EQ(car.SpriteOff[31][31], 0u);
    EXPECT_EQ(car.SpriteOff[81][21], paint);
    EXPECT_EQ(car.SpriteOn[31][31], white);
    EXPECT_EQ(car.SpriteOn[81][21], 0u);
}

// The bitmaps the program embeds: the lamp changes colours, never the car's outline.
using CapturedBitmaps = CarFixture;

TEST_F(CapturedBitmaps, BothSpritesHaveTheSameMask) {
    startCar(assets::carOff(), assets::carOn());
    // Two empty sprites would agree everywhere too, so the count demands more than 5000 opaque
    // elements out of 119 * 54 = 6426.
    int kept = 0;
    for (int x = 0; x < Car::SpriteWidth; ++x)
        for (int y = 0; y < Car::SpriteHeight; ++y) {
            EXPECT_EQ(car.SpriteOff[x][y] == 0, car.SpriteOn[x][y] == 0) << x << "," << y;
            kept += car.SpriteOff[x][y] != 0;
        }
    EXPECT_GT(kept, 5000);
}

} // namespace
