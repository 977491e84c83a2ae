/*
 * Sets heading, direction and turn rate by hand, calls MoveCar and reads back the position, the
 * heading and the frame drawn. Direction -1 drives forward, +1 reverses and 0 stands still; it
 * also scales the turn, so the same turn rate turns the other way in reverse. The start at (512,
 * 384) comes from InitCarState in SetUp.
 */
#include "car_fixture.h"

namespace {

class MoveCar : public CarFixture {
protected:
    void SetUp() override {
        makePane(1280, 1024);
        car.InitCarState();
        car.BuildAngleTables();
    }
};

TEST_F(MoveCar, StepsFromTheStartPositionAsTheReferenceTableGives) {
    struct Row {
        int heading;
        int forwardX, forwardY;
    };
    // Headings 0 and 360 point the same way but step by -10 and -9, so 360 must not be folded to 0
    // before the step is computed.
    for (const Row& row : {Row{0, 0, -10}, Row{5, 0, -9}, Row{10, -1, -9}, Row{45, -7, -7},
                           Row{90, -9, 1}, Row{180, 1, 10}, Row{270, 10, 0}, Row{360, 0, -9}}) {
        for (int direction : {-1, +1}) {
            car.CarX = 512;
            car.CarY = 384;
            car.Heading = row.heading;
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

TEST_F(MoveCar, TurnsTheHeadingAndWrapsItWith360KeptApartFrom0) {
    struct Row {
        int heading, direction, turnRate, expected;
    };
    // The heading grows by direction * turnRate: 355 + 5 gives 360, which stays, 360 + 5 = 365
    // wraps to 5, and 0 - 5 wraps to 355.
    for (const Row& row : {Row{355, -1, -5, 360}, Row{360, -1, -5, 5}, Row{0, -1, +5, 355},
                           Row{0, +1, -5, 355}, Row{180, +1, +5, 185}, Row{90, 0, +5, 90}}) {
        car.Heading = row.heading;
        car.Direction = row.direction;
        car.TurnRate = row.turnRate;
        car.MoveCar(*pane);
        EXPECT_EQ(car.Heading, row.expected) << row.heading << " " << row.direction;
    }
}

TEST_F(MoveCar, StandsStillWithoutDirection) {
    car.Heading = 45;
    car.TurnRate = 5;
    car.MoveCar(*pane);
    EXPECT_EQ(car.CarX, 512);
    EXPECT_EQ(car.CarY, 384);
    EXPECT_EQ(car.Heading, 45);
}

TEST_F(MoveCar, TruncatesTheWholeSumTowardsZeroAtNegativePositions) {
    // A sum between 4 and 5 becomes 4 and one between -15 and -14 becomes -14; rounding down would
    // give -15 for the second.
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
    // 270 - 300 is -30, drawn as 330. The same Car draws on both images in turn, so what it keeps
    // from one pane must not affect the other.
    for (auto [heading, angle] : {std::pair{0, 270}, {90, 180}, {270, 0}, {300, 330}, {360, 270}}) {
        car.Heading = heading;
        car.Direction = -1;
        car.MoveCar(*pane);
        car.DrawCar(*reference, car.CarX, car.CarY, angle);
        ASSERT_EQ(pane->GetCanvas().Pixels(), reference->GetCanvas().Pixels()) << heading;
    }
}

} // namespace
