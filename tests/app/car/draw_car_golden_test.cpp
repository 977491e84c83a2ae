#include "car_fixture.h"
#include "car_frames.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace car_frames {
std::span<const unsigned char> storedFile(std::string_view name);
}

namespace {

using toolkit::Canvas;

std::string stored(const car_frames::Kept& k) {
    const std::span<const unsigned char> bytes = car_frames::storedFile(car_frames::fileName(k));
    return {bytes.begin(), bytes.end()};
}

// The car as the program draws it, at each kept angle and lamp phase, is the frame kept for it,
// to the byte. A frame drawn otherwise is written beside the test, to look at.
TEST(DrawCarGoldenFrames, EachKeptFrameIsDrawnAgainToTheByte) {
    for (const car_frames::Kept& k : car_frames::kept) {
        const std::string expected = stored(k);
        ASSERT_FALSE(expected.empty()) << car_frames::fileName(k) << " is not built in";
        const std::string drawn = car_frames::encode(car_frames::drawFrame(k));
        if (drawn != expected) {
            const std::string path = "drawn_" + car_frames::fileName(k);
            std::ofstream(path, std::ios::binary) << drawn;
            ADD_FAILURE() << car_frames::fileName(k) << " differs; drawn now: " << path;
        }
    }
}

class DrawCarGolden : public CarFixture {
protected:
    static constexpr int width = 200;
    static constexpr int height = 160;

    // The pane as a whole restore and the frame put down at X,Y would leave it.
    std::vector<toolkit::Color> framePlaced(const car_frames::Frame& f, int X, int Y) {
        Canvas expected(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                expected.SetPixel(x, y, patternAt(x, y));
        for (int y = 0; y < f.height; ++y)
            for (int x = 0; x < f.width; ++x)
                if (f.at(x, y) >> 24 != 0)
                    expected.SetPixel(X - f.originX + x, Y - f.originY + y, f.at(x, y) & 0xFFFFFF);
        return expected.Pixels();
    }

    // Every angle at points across and around the pane's edges, the lamps blinking and now and
    // then something else drawn on the pane; each frame against the same frame drawn by a car
    // that has drawn nothing before, on a pane that restores every pixel.
    void driveAndCompare() {
        toolkit::Image* plain = window->Create<toolkit::Image>(window);
        plain->SetBounds(0, 0, width, height);
        plain->GetCanvas().SetSize(width, height);
        plain->GetCanvas().SetPartialRestore(false);
        const int xs[] = {-70, -60, -30, -1, 0, 3, 57, 100, 140, 196, 199, 200, 230, 262, 270};
        const int ys[] = {-68, -40, -1, 0, 2, 50, 80, 120, 157, 159, 160, 190, 215, 228};
        for (int frame = 0; frame < 720; ++frame) {
            const int angle = frame % 360;
            const bool whole = frame < 360;
            const int X = whole ? width / 2 : xs[frame % std::size(xs)];
            const int Y = whole ? height / 2 : ys[(frame / 3) % std::size(ys)];
            if (frame % 7 == 0)
                car.LampPhase = !car.LampPhase;
            if (frame % 11 == 0) {
                const Canvas overlay(30, 20, 0x00FEDCBA);
                pane->GetCanvas().BlockCopy(X - 10, Y - 10, 30, 20, overlay, 0, 0);
            }
            car.DrawCar(*pane, X, Y, angle);
            Car fresh{*background, *window};
            fresh.SinTable = car.SinTable;
            fresh.CosTable = car.CosTable;
            fresh.SpriteOff = car.SpriteOff;
            fresh.SpriteOn = car.SpriteOn;
            fresh.LampPhase = car.LampPhase;
            fresh.DrawCar(*plain, X, Y, angle);
            ASSERT_EQ(paneCanvas().Pixels(), plain->GetCanvas().Pixels())
                << "frame " << frame << ": " << X << "," << Y << " at " << angle;
        }
    }
};

// Each kept frame, put down whole and cut by each edge and corner of the pane, after other
// frames, so that the partial restore and what each angle's frames share are in play.
TEST_F(DrawCarGolden, KeptFramesAtThePanesEdges) {
    makePane(width, height);
    startProgramsCar();
    const int points[][2] = {{100, 80}, {-40, 80},  {0, 0},     {199, 159}, {230, 80},
                             {100, -1}, {100, 190}, {-60, -60}, {260, 215}, {3, 157}};
    for (const car_frames::Kept& k : car_frames::kept) {
        const std::optional<car_frames::Frame> f = car_frames::decode(stored(k));
        ASSERT_TRUE(f) << car_frames::fileName(k);
        car.LampPhase = !k.lampsOn;
        for (const auto& [X, Y] : points) {
            car.DrawCar(*pane, X, Y, k.angle);
            ASSERT_EQ(paneCanvas().Pixels(), framePlaced(*f, X, Y))
                << car_frames::fileName(k) << " at " << X << "," << Y;
        }
    }
}

TEST_F(DrawCarGolden, EverySpritePositionDrawnEqualsAFreshCarOnAFullRestore) {
    makePane(width, height);
    car.InitCarState();
    car.BuildAngleTables();
    fillSprites();
    driveAndCompare();
}

TEST_F(DrawCarGolden, TheProgramsCarEqualsAFreshCarOnAFullRestore) {
    makePane(width, height);
    startProgramsCar();
    driveAndCompare();
}

// Transparent pixels inside the car, and lamp-on colours that are black.
TEST_F(DrawCarGolden, SpritesWithHolesEqualAFreshCarOnAFullRestore) {
    makePane(width, height);
    car.InitCarState();
    car.BuildAngleTables();
    fillSprites();
    for (int x = 0; x < Car::SpriteWidth; ++x)
        for (int y = 0; y < Car::SpriteHeight; ++y) {
            if ((x * 7 + y * 3) % 11 == 0 || (x > 40 && x < 50))
                car.SpriteOff[x][y] = 0;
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
