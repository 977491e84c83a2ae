#include <assets/assets.h>

#include <gtest/gtest.h>

#include <utility>

namespace {

using toolkit::Canvas;
using toolkit::Color;

bool inLampBox(int x, int y) {
    return x >= 75 && x <= 96 && y >= 10 && y <= 46;
}

TEST(Bitmaps, HaveTheirDesignSizes) {
    struct Case {
        Canvas picture;
        int width, height;
    };
    for (const Case& c :
         {Case{assets::carOff(), 119, 54}, Case{assets::carOn(), 119, 54},
          Case{assets::connectBubble(), 147, 54}, Case{assets::keyLegend(), 252, 92}}) {
        EXPECT_EQ(c.picture.Width(), c.width);
        EXPECT_EQ(c.picture.Height(), c.height);
    }
}

// The blinking lamp is the only difference between the two cars, and they share their black.
TEST(Bitmaps, TheCarsDifferOnlyInTheLampBox) {
    const Canvas off = assets::carOff();
    const Canvas on = assets::carOn();
    int changed = 0;
    for (int y = 0; y < 54; ++y)
        for (int x = 0; x < 119; ++x) {
            EXPECT_EQ(off.Pixel(x, y) == 0, on.Pixel(x, y) == 0) << x << "," << y;
            if (off.Pixel(x, y) != on.Pixel(x, y)) {
                EXPECT_TRUE(inLampBox(x, y)) << x << "," << y;
                ++changed;
            }
        }
    EXPECT_GT(changed, 50);
    const Color lit = on.Pixel(84, 28);
    EXPECT_GE(toolkit::redOf(lit), 240u);
    EXPECT_GE(toolkit::greenOf(lit), 230u);
    EXPECT_LT(toolkit::blueOf(lit), toolkit::greenOf(lit));
}

// Black fills the corners; the car reaches every edge, its nose the right one.
TEST(Bitmaps, TheCarsFillTheirFrameOnBlack) {
    for (const Canvas& car : {assets::carOff(), assets::carOn()}) {
        for (auto [x, y] : {std::pair{0, 0}, {118, 0}, {0, 53}, {118, 53}})
            EXPECT_EQ(car.Pixel(x, y), 0u) << x << "," << y;
        for (auto [x, y] : {std::pair{0, 27}, {118, 27}, {25, 0}, {25, 53}, {60, 3}, {60, 50}})
            EXPECT_NE(car.Pixel(x, y), 0u) << x << "," << y;
    }
}

// Some headings draw the car mirrored across its long axis; a car that is the same on both
// sides of it looks right either way.
TEST(Bitmaps, TheCarsAreSymmetricAboutTheirLongAxis) {
    for (const Canvas& car : {assets::carOff(), assets::carOn()}) {
        for (int y = 0; y < 27; ++y)
            for (int x = 0; x < 119; ++x)
                ASSERT_EQ(car.Pixel(x, y), car.Pixel(x, 53 - y)) << x << "," << y;
    }
}

TEST(Bitmaps, TheBubbleIsOnBlackWithItsPointerAtTheRight) {
    const Canvas bubble = assets::connectBubble();
    for (auto [x, y] : {std::pair{0, 0}, {146, 0}, {0, 53}, {146, 53}, {140, 10}, {140, 44}})
        EXPECT_EQ(bubble.Pixel(x, y), 0u) << x << "," << y;
    for (auto [x, y] : {std::pair{20, 20}, {145, 27}, {9, 4}, {113, 49}})
        EXPECT_NE(bubble.Pixel(x, y), 0u) << x << "," << y;
}

} // namespace
