#include "car_fixture.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace {

std::string digits8(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.8g", static_cast<double>(value + 0.0f));
    return text;
}

using CarState = CarFixture;

TEST_F(CarState, IsAllZeroUntilInitialisedThenTakesItsStartValues) {
    EXPECT_EQ(car.CarX, 0);
    EXPECT_EQ(car.StepLength, 0);
    EXPECT_FALSE(car.LampPhase);
    EXPECT_EQ(car.SinTable[90], 0.0f);
    EXPECT_EQ(car.CosTable[0], 0.0f);

    car.InitTicks = 7;
    car.InitCarState();
    EXPECT_EQ(car.InitTicks, 0);
    EXPECT_EQ(car.StepLength, 10);
    EXPECT_EQ(car.CarX, 512);
    EXPECT_EQ(car.CarY, 384);
    EXPECT_EQ(car.Heading, 0);
    EXPECT_EQ(car.TurnRate, 0);
    EXPECT_EQ(car.Direction, 0);
    EXPECT_TRUE(car.LampPhase);
}

TEST_F(CarState, AngleTablesHoldTheReferenceValues) {
    car.BuildAngleTables();
    struct Row {
        int i;
        const char* sin;
        const char* cos;
    };
    for (const Row& row :
         {Row{0, "0", "1"}, Row{1, "0.017499106", "0.99984688"},
          Row{45, "0.70859146", "0.70561898"}, Row{90, "0.99999118", "-0.0042037084"},
          Row{180, "-0.0084073432", "-0.99996465"}, Row{270, "-0.99992049", "0.01261059"},
          Row{360, "0.01681409", "0.99985862"}}) {
        EXPECT_EQ(digits8(car.SinTable[row.i]), row.sin) << "index " << row.i;
        EXPECT_EQ(digits8(car.CosTable[row.i]), row.cos) << "index " << row.i;
    }
    EXPECT_NE(car.CosTable[360], car.CosTable[0]);
}

// Each entry is the float nearest the sine or cosine of the float argument: rounding an
// extended-precision result gives the same float, so the double result was not close enough
// to a rounding boundary for the second rounding to go astray.
TEST_F(CarState, EveryTableEntryIsTheNearestFloat) {
    car.BuildAngleTables();
    for (int i = 0; i < Car::AngleCount; ++i) {
        const float a = static_cast<float>(i * 0.0175);
        EXPECT_EQ(
            a, static_cast<float>(static_cast<long double>(i) * static_cast<long double>(0.0175)))
            << i;
        EXPECT_EQ(car.SinTable[i], static_cast<float>(std::sin(static_cast<long double>(a)))) << i;
        EXPECT_EQ(car.CosTable[i], static_cast<float>(std::cos(static_cast<long double>(a)))) << i;
    }
}

} // namespace
