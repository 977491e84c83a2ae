/*
 * Pins down what DrawCar puts on the pane: the size of the turned box, which sprite element lands
 * on which pixel, and what is restored and repainted. SetUp fills the car's state and tables; each
 * drawing test then makes a pane of its own size and supplies sprites before its first DrawCar.
 * The pane is read back by comparing it with the snapshot's pattern, so drawn() and drawnBounds()
 * see just the last frame, provided the old car was restored.
 */
#include "car_fixture.h"

#include <assets/assets.h>
#include <toolkit/control.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <map>
#include <string>
#include <utility>

namespace {

using toolkit::Color;
using toolkit::Rect;

std::string digits8(float value) {
    char text[32];
    // Adding 0.0f turns -0 into +0, which would otherwise print as "-0" and differ from the
    // expected "0".
    std::snprintf(text, sizeof text, "%.8g", static_cast<double>(value + 0.0f));
    return text;
}

class DrawCar : public CarFixture {
protected:
    void SetUp() override {
        car.InitCarState();
        car.BuildAngleTables();
    }

    std::map<std::pair<int, int>, Color> drawn() {
        std::map<std::pair<int, int>, Color> pixels;
        forEachDrawn([&](int x, int y, Color c) { pixels[{x, y}] = c; });
        return pixels;
    }

    Rect drawnBounds() {
        Rect r;
        // Right and bottom are exclusive: a pixel at (5, 7) adds {5, 7, 6, 8}.
        forEachDrawn([&](int x, int y, Color) { r = r.united(Rect{x, y, x + 1, y + 1}); });
        return r;
    }
};

TEST_F(DrawCar, WorkingValuesMatchTheWorkedTable) {
    struct Row {
        int angle, a;
        bool mirrored;
        const char *minX, *minY, *maxX, *maxY;
        int W, H;
    };
    // The tables are not exact at right angles, and the box shows it: at 90 minY is 54 times a
    // cosine of about -0.0042, or -0.227, so H = ceil(118.999 + 0.227) = 120, not 119.
    const Row rows[] = {
        {0, 0, false, "0", "0", "119", "54", 119, 54},
        {45, 45, false, "-38.263939", "0", "83.968658", "122.42581", 123, 123},
        {90, 90, false, "-54.499763", "-0.22700025", "-0.50024128", "118.99895", 54, 120},
        {135, 135, false, "-122.61684", "-38.423771", "-37.942242", "83.613457", 123, 123},
        {180, 180, false, "-118.9958", "-54.998566", "0.45399654", "-1.0004739", 120, 54},
        {181, 179, true, "-119.48608", "-53.997765", "-0.49100015", "1.0820189", 120, 56},
        {270, 90, true, "-54.499763", "-0.22700025", "-0.50024128", "118.99895", 54, 120},
        {359, 1, true, "-0.94495171", "0", "118.98178", "56.074123", 120, 57},
    };
    for (const Row& row : rows) {
        const CarBox box = car.turnedBox(row.angle);
        EXPECT_EQ(box.a, row.a) << row.angle;
        EXPECT_EQ(box.mirrored, row.mirrored) << row.angle;
        EXPECT_EQ(digits8(box.minX), row.minX) << row.angle;
        EXPECT_EQ(digits8(box.minY), row.minY) << row.angle;
        EXPECT_EQ(digits8(box.maxX), row.maxX) << row.angle;
        EXPECT_EQ(digits8(box.maxY), row.maxY) << row.angle;
        EXPECT_EQ(box.W, row.W) << row.angle;
        EXPECT_EQ(box.H, row.H) << row.angle;
    }
    for (int angle = 0; angle < 360; ++angle) {
        const CarBox box = car.turnedBox(angle);
        // The diagonal of a 119 by 54 sprite is about 130.7, so no turn needs more than 131 pixels
        // either way.
        EXPECT_LE(box.W, 131) << angle;
        EXPECT_LE(box.H, 131) << angle;
    }
}

TEST_F(DrawCar, AtAngleZeroCopiesTheSpriteUnturned) {
    makePane(400, 300);
    fillSprites();
    car.DrawCar(*pane, 200, 100, 0);
    const auto pixels = drawn();
    // The count rules out extra pixels and the loop checks each place. With halves rounded down,
    // the box starts at column 200 - 59 = 141 and row 100 - 27 = 73.
    EXPECT_EQ(pixels.size(), static_cast<std::size_t>(Car::SpriteWidth * Car::SpriteHeight));
    for (int u = 0; u < Car::SpriteWidth; ++u)
        for (int v = 0; v < Car::SpriteHeight; ++v)
            ASSERT_EQ(paneCanvas().Pixel(200 - 59 + u, 100 - 27 + v), car.SpriteOff[u][v])
                << u << "," << v;
}

// The first frame of the program, with the program's own bitmaps.
TEST_F(DrawCar, FirstFramePointsUpWithinItsBounds) {
    makePane(1280, 1024);
    car.CaptureSprites(assets::carOff(), assets::carOn());
    car.DrawCar(*pane, 512, 384, 270);
    // At 270 the box is 54 by 120 and mirrored, so its row j lands on 384 + 120 - j - 60 = 444 -
    // j. Row 119 is the nose, at 325. Rows 0 and 1 read sprite column 0, which capture leaves
    // empty, so the last row drawn is at most 442.
    const Rect all = drawnBounds();
    EXPECT_GE(all.left, 486);
    EXPECT_LE(all.right, 539);
    EXPECT_EQ(all.top, 325);
    EXPECT_LE(all.bottom, 443);

    // Only the nose, sprite columns 110 to 118.
    for (int x = 0; x < 110; ++x)
        std::fill_n(car.SpriteOff[x], Car::SpriteHeight, 0u);
    // Clearing SpriteOff is enough, as it is the mask. Sprite column 110 is now the rearmost left
    // and lies on pane row 444 - 111 = 333, hence the bottom of 334.
    car.DrawCar(*pane, 512, 384, 270);
    const Rect nose = drawnBounds();
    EXPECT_FALSE(nose.empty());
    EXPECT_EQ(nose.top, 325);
    EXPECT_LE(nose.bottom, 334);
}

// 181 is the mirror image of 179, top to bottom, one row lower than an exact flip.
TEST_F(DrawCar, AboveAHalfTurnDrawsTheMirrorImageOneRowLower) {
    makePane(400, 300);
    fillSprites();
    const int X = 200, Y = 150;
    car.DrawCar(*pane, X, Y, 179);
    const auto turned = drawn();
    car.DrawCar(*pane, X, Y, 181);
    const auto mirrored = drawn();

    const CarBox box = car.turnedBox(179);
    // With H = 56 top is 122, so row 122 at 179 has its mirror on 122 + 56 = 178, one below the
    // unmirrored box's last row 177.
    const int top = Y - (box.H >> 1); // unmirrored: box row j on pane row top + j
    ASSERT_EQ(turned.size(), mirrored.size());
    for (const auto& [at, color] : turned) {
        const int j = at.second - top;
        const auto other = mirrored.find({at.first, top + box.H - j});
        ASSERT_NE(other, mirrored.end()) << at.first << "," << at.second;
        EXPECT_EQ(other->second, color);
    }
}

// The lamp-off sprite is the mask in both phases.
TEST_F(DrawCar, LampPhaseChoosesTheColorsButNotTheMask) {
    makePane(400, 300);
    fillSprites();
    for (int y = 0; y < Car::SpriteHeight; ++y)
        car.SpriteOff[30][y] = 0;
    for (bool phase : {true, false}) {
        car.LampPhase = phase;
        car.DrawCar(*pane, 200, 100, 0);
        for (int u = 0; u < Car::SpriteWidth; ++u)
            for (int v = 0; v < Car::SpriteHeight; ++v) {
                // SpriteOn keeps its colours in column 30, so the snapshot shows there in both
                // phases only if SpriteOff decides.
                const Color expected = u == 30 ? patternAt(200 - 59 + u, 100 - 27 + v)
                                       : phase ? car.SpriteOff[u][v]
                                               : car.SpriteOn[u][v];
                ASSERT_EQ(paneCanvas().Pixel(200 - 59 + u, 100 - 27 + v), expected)
                    << phase << " " << u << "," << v;
            }
    }
}

// Anything else drawn on the pane goes too, as the whole pane is restored.
TEST_F(DrawCar, OffThePaneDrawsNothingButStillRestores) {
    makePane(400, 300);
    fillSprites();
    car.DrawCar(*pane, 200, 150, 45);
    pane->GetCanvas().BlockCopy(10, 10, 147, 54, toolkit::Canvas(147, 54, 0x00ABCDEF), 0, 0);
    car.DrawCar(*pane, -200, -200, 0);
    EXPECT_EQ(paneCanvas().Pixels(), background->GetCanvas().Pixels());
}

TEST_F(DrawCar, AnyPositionIsSafeAndClipped) {
    makePane(200, 150);
    fillSprites();
    // Each X lies off the 200 wide pane: the widest box reaches 65 to the right of X, so -66 ends
    // at column -1. Near INT_MIN and INT_MAX, adding or taking off half the width leaves the range
    // of int, and a wrapped result could put the car back in view.
    for (int X : {INT_MIN, INT_MIN + 1, -1000000, -66, 266, 1000000, INT_MAX - 1, INT_MAX})
        for (int Y : {INT_MIN, INT_MIN + 1, -1000000, 75, 1000000, INT_MAX - 1, INT_MAX})
            for (int angle : {0, 45, 90, 180, 181, 270, 359}) {
                car.DrawCar(*pane, X, Y, angle);
                ASSERT_EQ(paneCanvas().Pixels(), background->GetCanvas().Pixels())
                    << X << "," << Y << " at " << angle;
            }
}

// Angles outside 0-359 never index outside the tables: they draw as the same turn modulo 360.
TEST_F(DrawCar, FoldsOtherAnglesModulo360) {
    makePane(300, 200);
    fillSprites();
    for (int angle : {360, 361, 539, 540, 719, -1, -90, -359, -360, -100000, INT_MIN, INT_MAX}) {
        // % keeps the sign of the dividend, so 360 is added before the second one: -90 becomes
        // 270, and INT_MIN, whose remainder is -128, becomes 232.
        const int same = static_cast<int>((static_cast<long long>(angle) % 360 + 360) % 360);
        car.DrawCar(*pane, 150, 100, same);
        const auto expected = paneCanvas().Pixels();
        car.DrawCar(*pane, 150, 100, angle);
        ASSERT_EQ(paneCanvas().Pixels(), expected) << angle;
    }
}

class RecordingPeer : public toolkit::ControlPeer {
public:
    Rect repainted;
    void controlChanged(toolkit::Control&) override {}
    // Keeps the last area alone, so a frame that repaints in several calls fails the comparison
    // unless the last call covers it all.
    void repaint(toolkit::Control&, const Rect& area) override { repainted = area; }
    void controlDestroyed(toolkit::Control&) override {}
};

// A frame repaints where the old car and the new one are, exactly, not the whole pane.
TEST_F(DrawCar, RepaintsOnlyWhereTheOldAndTheNewCarAre) {
    makePane(1280, 1024);
    RecordingPeer peer;
    pane->SetPeer(&peer);
    for (bool holes : {false, true}) {
        car.CaptureSprites(assets::carOff(), assets::carOn());
        if (holes) // transparent pixels at the ends of the rows and inside them
            for (int x = 0; x < Car::SpriteWidth; ++x)
                for (int y = 0; y < Car::SpriteHeight; ++y)
                    if (x < 30 || y < 12 || (x + y) % 3 == 0)
                        car.SpriteOff[x][y] = 0;
        car.DrawCar(*pane, 300, 300, 0);
        for (int angle : {30, 45, 90, 135, 180, 181, 270, 300, 359}) {
            // Must be read before the draw, which restores these pixels.
            const Rect before = drawnBounds();
            car.DrawCar(*pane, 300 + angle / 10, 310, angle);
            EXPECT_EQ(peer.repainted, before.united(drawnBounds())) << angle << " " << holes;
        }
    }
    // The peer lives on the test's stack and the pane in the fixture, so it is detached before it
    // goes. The check above uses EXPECT, which cannot return early and skip this.
    pane->SetPeer(nullptr);
}

} // namespace
