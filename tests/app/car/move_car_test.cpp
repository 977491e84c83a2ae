/*
 * Puts the car at known positions and headings, calls MoveCar once or many times, and compares the
 * new position, heading and drawn frame with expected values. MoveCar both steps and draws, so
 * some tests read the car's fields and others the pane's pixels. The pane, car and sprites come
 * from the fixture, and SetUp brings the car to its start state and builds its angle tables before
 * a test body runs. The off-pane tests build on the same setup and measure the marker by its
 * pixels.
 */
#include "car_fixture.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace {

class MoveCar : public CarFixture {
protected:
    void SetUp() override {
        makePane(1280, 1024);
        car.InitCarState();
        car.BuildAngleTables();
    }
};

// The expected steps are fixed numbers, so a change in rounding shows at once. Headings 0 and 360
// point the same way yet differ, (0, -10) against (0, -9), so they must not be folded into one.
TEST_F(MoveCar, StepsFromTheStartPositionAsTheReferenceTableGives) {
    struct Row {
        int heading;
        int forwardX, forwardY;
    };
    for (const Row& row : {Row{0, 0, -10}, Row{5, 0, -9}, Row{10, -1, -9}, Row{45, -7, -7},
                           Row{90, -9, 1}, Row{180, 1, 10}, Row{270, 10, 0}, Row{360, 0, -9}}) {
        for (int direction : {-1, +1}) {
            car.CarX = 512;
            car.CarY = 384;
            car.Heading = row.heading;
            // With no turn the heading keeps its value, so the position depends on this row's
            // heading alone.
            car.TurnRate = 0;
            car.Direction = direction;
            car.MoveCar(*pane);
            // Reverse is the same step reflected through the start.
            const int sign = direction == -1 ? 1 : -1;
            EXPECT_EQ(car.CarX - 512, sign * row.forwardX) << row.heading << " " << direction;
            EXPECT_EQ(car.CarY - 384, sign * row.forwardY) << row.heading << " " << direction;
            EXPECT_EQ(car.Heading, row.heading);
        }
    }
}

// The heading changes by Direction times TurnRate, then is brought back into range. From 355, -1
// times -5 gives 360, which stays; from 360 it gives 365, which becomes 5; from 0, -1 times 5
// gives -5, which becomes 355. Direction 0 makes the product 0, so 90 stays 90.
TEST_F(MoveCar, TurnsTheHeadingAndWrapsItWith360KeptApartFrom0) {
    struct Row {
        int heading, direction, turnRate, expected;
    };
    for (const Row& row : {Row{355, -1, -5, 360}, Row{360, -1, -5, 5}, Row{0, -1, +5, 355},
                           Row{0, +1, -5, 355}, Row{180, +1, +5, 185}, Row{90, 0, +5, 90}}) {
        car.Heading = row.heading;
        car.Direction = row.direction;
        car.TurnRate = row.turnRate;
        car.MoveCar(*pane);
        EXPECT_EQ(car.Heading, row.expected) << row.heading << " " << row.direction;
    }
}

// Direction and position are not set here: the test counts on the start state being (512, 384)
// with no direction. The turn rate is set to show that a standing car does not turn either.
TEST_F(MoveCar, StandsStillWithoutDirection) {
    car.Heading = 45;
    car.TurnRate = 5;
    car.MoveCar(*pane);
    EXPECT_EQ(car.CarX, 512);
    EXPECT_EQ(car.CarY, 384);
    EXPECT_EQ(car.Heading, 45);
}

// At heading 270 a step from 512 is 10 pixels either way, but from -5 it is 9: -5 to 4 forward and
// -5 to -14 in reverse. The fraction is thus cut from position and step together, and cutting the
// step alone before adding it would break this.
TEST_F(MoveCar, TruncatesTheWholeSumTowardsZeroAtNegativePositions) {
    for (auto [direction, expectedX] : {std::pair{+1, -14}, {-1, 4}}) {
        car.CarX = -5;
        car.CarY = 384;
        car.Heading = 270;
        car.Direction = direction;
        car.MoveCar(*pane);
        EXPECT_EQ(car.CarX, expectedX) << direction;
    }
}

// The car is drawn where it now is, turned by 270 - Heading (plus 360 below 0).
TEST_F(MoveCar, DrawsTheFrameAtTheNewPositionAndHeading) {
    fillSprites();
    auto* reference = window->Create<toolkit::Image>(window);
    reference->SetBounds(0, 0, 1280, 1024);
    reference->GetCanvas().BlockCopy(0, 0, 1280, 1024, background->GetCanvas(), 0, 0);
    // Heading 300 gives 270 - 300 = -30, so 330 is drawn; heading 360 gives -90, so 270. The car
    // moves on from one pair to the next, which is why the reference is drawn at CarX and CarY as
    // they are after the move.
    for (auto [heading, angle] : {std::pair{0, 270}, {90, 180}, {270, 0}, {300, 330}, {360, 270}}) {
        car.Heading = heading;
        car.Direction = -1;
        car.MoveCar(*pane);
        car.DrawCar(*reference, car.CarX, car.CarY, angle);
        ASSERT_EQ(pane->GetCanvas().Pixels(), reference->GetCanvas().Pixels()) << heading;
    }
}

// The marker's pixels: whatever the frame holds beyond the snapshot when the car is off it.
struct Marker {
    int count = 0;
    double centreX = 0;
    double centreY = 0;
    // The pixel farthest from the centre: the arrow's tip.
    double tipX = 0;
    double tipY = 0;
    double reach = 0;
};

class OffPane : public MoveCar {
protected:
    // Two passes are needed: the centre is the mean of all the drawn pixels, and only once it is
    // known can the farthest pixel be found. With nothing drawn it returns zeros and never divides
    // by the count.
    Marker marker() {
        Marker m;
        std::vector<std::pair<int, int>> at;
        forEachDrawn([&](int x, int y, toolkit::Color) { at.emplace_back(x, y); });
        m.count = static_cast<int>(at.size());
        for (auto [x, y] : at) {
            m.centreX += x;
            m.centreY += y;
        }
        if (m.count == 0)
            return m;
        m.centreX /= m.count;
        m.centreY /= m.count;
        for (auto [x, y] : at) {
            const double d = std::hypot(x - m.centreX, y - m.centreY);
            if (d > m.reach) {
                m.reach = d;
                m.tipX = x;
                m.tipY = y;
            }
        }
        return m;
    }

    // The frame a car at X, Y turned by `angle` has without any marker.
    std::vector<toolkit::Color> plainFrame(int X, int Y, int angle) {
        // Nothing is copied into this new image first, so the frame holds only what DrawCar puts
        // there.
        auto* reference = window->Create<toolkit::Image>(window);
        reference->SetBounds(0, 0, 1280, 1024);
        car.DrawCar(*reference, X, Y, angle);
        return reference->GetCanvas().Pixels();
    }
};

// At the edge point nearest the car, pointing at it, whichever way it went and however far.
TEST_F(OffPane, AMarkerAtTheNearestEdgePointPointsAtTheCar) {
    fillSprites();
    struct Case {
        std::int64_t x, y;
        double edgeX, edgeY;
    };
    // The edge points lie 14 pixels inside the pane: 14 at the left and top, 1279 - 14 = 1265 at
    // the right, 1023 - 14 = 1009 at the bottom. Each coordinate is clamped by itself, so (2000,
    // 500) gives (1265, 500) and (1500, 1200) gives the corner (1265, 1009).
    const std::int64_t far = Car::CarLimit;
    for (const Case& c :
         {Case{2000, 500, 1265, 500}, Case{-400, 700, 14, 700}, Case{640, -300, 640, 14},
          Case{100, 3000, 100, 1009}, Case{-500, -500, 14, 14}, Case{1500, 1200, 1265, 1009},
          Case{far, -far, 1265, 14}, Case{-far, 300, 14, 300}}) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        car.CarX = c.x;
        car.CarY = c.y;
        car.Heading = 45;
        car.MoveCar(*pane);
        const Marker m = marker();
        ASSERT_GT(m.count, 100) << "no marker";
        EXPECT_LT(m.reach, 20) << "a small marker";
        EXPECT_NEAR(m.centreX, c.edgeX, 4);
        EXPECT_NEAR(m.centreY, c.edgeY, 4);
        const double toCar =
            std::atan2(static_cast<double>(c.y) - m.centreY, static_cast<double>(c.x) - m.centreX);
        const double toTip = std::atan2(m.tipY - m.centreY, m.tipX - m.centreX);
        // The remainder brings the difference into -pi to pi, so angles of 3.1 and -3.1 count as
        // about 0.08 apart rather than 6.2.
        EXPECT_LT(std::abs(std::remainder(toTip - toCar, 2 * std::numbers::pi)), 0.3);
    }
}

// Any part of the car in sight shows the way itself.
TEST_F(OffPane, NoMarkerWhileAnyOfTheCarIsOnThePane) {
    fillSprites();
    for (auto [x, y] : {std::pair{1300, 500}, {-20, 100}, {600, 1040}, {600, -25}}) {
        car.CarX = x;
        car.CarY = y;
        car.Heading = 0;
        car.MoveCar(*pane);
        EXPECT_EQ(pane->GetCanvas().Pixels(), plainFrame(x, y, 270)) << x << "," << y;
    }
}

// Driven off and back, the frame is the plain frame again, pixel for pixel.
TEST_F(OffPane, TheMarkerIsGoneOnceTheCarIsBack) {
    fillSprites();
    car.Heading = 270; // to the right, forward
    car.Direction = -1;
    // At 10 pixels a step the car goes from 512 to 1502 in 99 steps, and the same 99 steps in
    // reverse end on 512 exactly.
    while (car.CarX < 1500)
        car.MoveCar(*pane);
    ASSERT_GT(marker().count, 100);
    car.Direction = +1;
    while (car.CarX > 512)
        car.MoveCar(*pane);
    EXPECT_EQ(car.CarX, 512);
    EXPECT_EQ(pane->GetCanvas().Pixels(), plainFrame(512, 384, 0));
}

// Weeks of driving one way: past int's range the steps stay exact, and at the limit the car
// stays put rather than overflow.
TEST_F(MoveCar, FarBeyondIntThePositionStepsExactlyAndSaturatesAtTheLimit) {
    // Held in 64 bits, so that sums such as intMax + 10 in the table do not overflow themselves.
    constexpr std::int64_t intMax = std::numeric_limits<int>::max();
    struct Case {
        std::int64_t x, y;
        int heading, direction;
        std::int64_t expectedX, expectedY;
    };
    // A step that would pass the limit ends on it: limit - 4 plus 10 gives limit, and -limit + 2
    // less 10 gives -limit. A car already at the limit stays there.
    const std::int64_t limit = Car::CarLimit;
    for (const Case& c :
         {Case{intMax - 3, 0, 270, -1, intMax + 7, 0},
          Case{-intMax - 3, 0, 270, +1, -intMax - 12, 0},
          Case{512, intMax, 180, -1, 513, intMax + 10}, Case{limit - 4, 0, 270, -1, limit, 0},
          Case{512, -limit + 2, 0, -1, 512, -limit}, Case{limit, -limit, 270, -1, limit, -limit}}) {
        car.CarX = c.x;
        car.CarY = c.y;
        car.Heading = c.heading;
        car.TurnRate = 0;
        car.Direction = c.direction;
        car.MoveCar(*pane);
        EXPECT_EQ(car.CarX, c.expectedX) << c.x << "," << c.y;
        EXPECT_EQ(car.CarY, c.expectedY) << c.x << "," << c.y;
    }
}

} // namespace
