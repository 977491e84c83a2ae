/*
 * Drives DrawCar through 720 frames and compares the whole pane after each one with a slow
 * reference drawing. referenceFrame restores the full snapshot and tests each pixel of the turned
 * box, reading the car's own tables, sprites and LampPhase, while DrawCar must reach the same
 * pixels from whatever the frame before left behind. Tables and sprites must be filled before
 * driveAndCompare runs.
 */
#include "car_fixture.h"

#include <assets/assets.h>

#include <algorithm>
#include <cmath>

namespace {

using toolkit::Canvas;

// The drawing exactly as defined, every pixel of the box tested, on a pane restored in full.
void referenceFrame(const Car& car, Canvas& pane, const Canvas& snapshot, int X, int Y, int Angle) {
    pane.BlockCopy(0, 0, snapshot.Width(), snapshot.Height(), snapshot, 0, 0);
    // Angles above 180 use the table entry of their mirror angle: 181 reads entry 179 and is
    // flipped when its rows are placed.
    const int a = Angle <= 180 ? Angle : 360 - Angle;
    const bool mirrored = Angle > 180;
    const float c = car.CosTable[a];
    const float s = car.SinTable[a];
    const double dc = c;
    const double ds = s;
    const float p1x = static_cast<float>(-54 * ds), p1y = static_cast<float>(54 * dc);
    const float p2x = static_cast<float>(119 * dc - 54 * ds);
    const float p2y = static_cast<float>(54 * dc + 119 * ds);
    const float p3x = static_cast<float>(119 * dc), p3y = static_cast<float>(119 * ds);
    // The corner at the origin counts for the minimum but not for the maximum. At 90 maxX is about
    // -0.5 and minX about -54.5, which gives W = 54; with the origin in the maximum it would be
    // 55.
    const float minX = std::min({p1x, p2x, p3x, 0.0f});
    const float minY = std::min({p1y, p2y, p3y, 0.0f});
    const float maxX = std::max({p1x, p2x, p3x});
    const float maxY = std::max({p1y, p2y, p3y});
    // Strictly between 90 and 180 the width runs to the origin: at 135 minX is about -122.6, so W
    // is 123, where maxX - minX would give 85.
    const int W = a > 90 && a < 180 ? static_cast<int>(std::ceil(-static_cast<double>(minX)))
                                    : static_cast<int>(std::ceil(static_cast<double>(maxX) - minX));
    const int H = static_cast<int>(std::ceil(static_cast<double>(maxY) - minY));
    const int hw = W >> 1;
    const int hh = H >> 1;
    for (int i = 0; i < W; ++i)
        for (int j = 0; j < H; ++j) {
            // Turns the box pixel back into sprite coordinates. The cast truncates towards zero,
            // so -0.4 becomes column 0 and is not rejected by the test for u < 0.
            const int u = static_cast<int>((static_cast<double>(i) + minX) * dc +
                                           (static_cast<double>(j) + minY) * ds);
            const int v = static_cast<int>((static_cast<double>(j) + minY) * dc -
                                           (static_cast<double>(i) + minX) * ds);
            if (u < 0 || u >= Car::SpriteWidth || v < 0 || v >= Car::SpriteHeight)
                continue;
            const toolkit::Color color = car.LampPhase ? car.SpriteOff[u][v] : car.SpriteOn[u][v];
            if (car.SpriteOff[u][v] == 0)
                continue;
            const int x = X + i - hw;
            // H - j, not H - 1 - j: for j = 0 the mirrored row is one below the last row of the
            // unmirrored box.
            const int y = mirrored ? Y + (H - j) - hh : Y + j - hh;
            pane.SetPixel(x, y, color);
        }
}

class DrawCarGolden : public CarFixture {
protected:
    static constexpr int width = 200;
    static constexpr int height = 160;

    // Every angle with the whole car on the pane, then a drive across and around the pane's
    // edges turning through every angle again; the lamps blink, and now and then something
    // else is drawn on the pane.
    void driveAndCompare() {
        Canvas plain(width, height);
        plain.SetPartialRestore(false);
        const Canvas& snapshot = background->GetCanvas();
        const int xs[] = {-70, -60, -30, -1, 0, 3, 57, 100, 140, 196, 199, 200, 230, 262, 270};
        const int ys[] = {-68, -40, -1, 0, 2, 50, 80, 120, 157, 159, 160, 190, 215, 228};
        for (int frame = 0; frame < 720; ++frame) {
            const int angle = frame % 360;
            const bool whole = frame < 360;
            const int X = whole ? width / 2 : xs[frame % std::size(xs)];
            const int Y = whole ? height / 2 : ys[(frame / 3) % std::size(ys)];
            if (frame % 7 == 0)
                car.LampPhase = !car.LampPhase;
            // The overlay goes onto both canvases just before the frame. The car did not draw
            // these pixels, so a restore limited to the last car's pixels could leave some behind.
            if (frame % 11 == 0) {
                const Canvas overlay(30, 20, 0x00FEDCBA);
                pane->GetCanvas().BlockCopy(X - 10, Y - 10, 30, 20, overlay, 0, 0);
                plain.BlockCopy(X - 10, Y - 10, 30, 20, overlay, 0, 0);
            }
            car.DrawCar(*pane, X, Y, angle);
            referenceFrame(car, plain, snapshot, X, Y, angle);
            ASSERT_EQ(paneCanvas().Pixels(), plain.Pixels())
                << "frame " << frame << ": " << X << "," << Y << " at " << angle;
        }
    }
};

TEST_F(DrawCarGolden, EverySpritePositionDrawnEqualsAFullRestoreAndAPlainDrawing) {
    makePane(width, height);
    car.InitCarState();
    car.BuildAngleTables();
    fillSprites();
    driveAndCompare();
}

TEST_F(DrawCarGolden, TheProgramsCarEqualsAFullRestoreAndAPlainDrawing) {
    makePane(width, height);
    startCar(assets::carOff(), assets::carOn());
    driveAndCompare();
}

// Transparent pixels inside the car, and lamp-on colours that are black.
TEST_F(DrawCarGolden, SpritesWithHolesEqualAFullRestoreAndAPlainDrawing) {
    makePane(width, height);
    car.InitCarState();
    car.BuildAngleTables();
    fillSprites();
    for (int x = 0; x < Car::SpriteWidth; ++x)
        for (int y = 0; y < Car::SpriteHeight; ++y) {
            if ((x * 7 + y * 3) % 11 == 0 || (x > 40 && x < 50))
                car.SpriteOff[x][y] = 0;
            // Element (1, 4) is 0 here but opaque in SpriteOff: with the lamps on it must be drawn
            // black, not left showing the snapshot.
            if ((x + y) % 5 == 0)
                car.SpriteOn[x][y] = 0;
        }
    driveAndCompare();
}

// The drawing keeps what each angle's frames share; tables built anew must not find it stale.
TEST_F(DrawCarGolden, NewTablesAreDrawnByAfterOldOnes) {
    makePane(width, height);
    car.InitCarState();
    car.BuildAngleTables();
    fillSprites();
    driveAndCompare();
    // Both tables shift by the same 7, so entry 10 now holds the sine and cosine of 17. They
    // change in place, with no call that tells the car about it.
    std::rotate(car.SinTable.begin(), car.SinTable.begin() + 7, car.SinTable.end());
    std::rotate(car.CosTable.begin(), car.CosTable.begin() + 7, car.CosTable.end());
    // LampPhase flipped 103 times in the first drive, an odd number, so this drive meets each
    // frame in the opposite phase.
    driveAndCompare();
}

} // namespace
