/*
 * Drives the car through the main window the way a phone does. A key report queued on the fake
 * port is delivered by a 10 ms poll, the next drive tick applies the waiting reports in order and
 * moves the car, and a speed command goes out on a poll after that. Most tests switch TimerCar off
 * and call its handler themselves, so the clock can run for polls without moving the car; the
 * others let the timer run.
 */
#include "main_window_fixture.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Driving : MainWindowFixture {
    serial::fake::FakePort* phone = nullptr;

    void SetUp() override {
        MainWindowFixture::SetUp();
        phone = &drive();
        // Drops whatever was written during start-up, so that a test sees the commands of its own
        // keys alone.
        phone->written.clear();
    }

    // A drive tick by hand, then the poll on which the phone is told of a new speed.
    void tickAndPoll() {
        form->TimerCarTimer(form->TimerCar);
        platform.advance(10);
    }

    // The phone reports a key; the next poll delivers it.
    void send(const std::string& text) {
        phone->queueInput(text);
        platform.advance(10);
        // Text left in the queue would be delivered by a later poll, perhaps after the tick it was
        // meant for.
        ASSERT_EQ(phone->queued(), 0u);
    }
};

// Lies outside the values the keys set, which run from -5 to 5 and from -1 to 1.
constexpr int unchanged = 99;

// In the table below each release clears the turn rate, whatever the key. 1 and 4 clear the
// direction too and so drive while held, whereas v and the up key leave it set until another key
// changes it.
struct Row {
    std::string key;
    bool pressed;
    int turnRate;  // after the drive tick's key stage, or `unchanged`
    int direction; // likewise
};

// The last report's net effect on steering and motion.
const Row table[] = {
    {"1", true, unchanged, -1},        {"1", false, 0, 0},
    {"4", true, unchanged, +1},        {"4", false, 0, 0},
    {"2", true, -5, unchanged},        {"<", true, -5, unchanged},
    {"3", true, +5, unchanged},        {">", true, +5, unchanged},
    {"2", false, 0, unchanged},        {"<", false, 0, unchanged},
    {"3", false, 0, unchanged},        {">", false, 0, unchanged},
    {"\x1b\x14", true, unchanged, -1}, {"\x1b\x14", false, 0, -1},
    {"v", true, unchanged, +1},        {"v", false, 0, +1},
    {":J", true, unchanged, 0},        {":J", false, 0, 0},
    {"5", true, unchanged, unchanged}, {"5", false, 0, unchanged},
};

TEST_F(Driving, EachReportHasItsNetEffect) {
    form->TimerCar->SetEnabled(false); // one drive tick at a time, by hand
    for (const Row& row : table) {
        // Two opposite starting states tell a kept value from a set one: 2 must give -5 from +5 as
        // well, and an unchanged value must come back as both.
        for (auto [turn, direction] : {std::pair{+5, +1}, std::pair{-5, -1}}) {
            send(report(row.key, row.pressed));
            // Set after the poll and before the tick, so that the tick's key stage starts from
            // these values.
            form->car->TurnRate = turn;
            form->car->Direction = direction;
            form->TimerCarTimer(form->TimerCar);
            const int expectedTurn = row.turnRate == unchanged ? turn : row.turnRate;
            const int expectedDirection = row.direction == unchanged ? direction : row.direction;
            EXPECT_EQ(form->car->TurnRate, expectedTurn)
                << "key " << row.key << (row.pressed ? " pressed" : " released");
            EXPECT_EQ(form->car->Direction, expectedDirection)
                << "key " << row.key << (row.pressed ? " pressed" : " released");
        }
    }
    EXPECT_TRUE(phone->written.empty());
}

TEST_F(Driving, SpeedKeysSetTheIntervalAndTellThePhone) {
    form->TimerCar->SetEnabled(false);
    struct Speed {
        std::string key;
        unsigned interval;
        std::string command;
    };
    for (const Speed& s : {Speed{"*", 60, "AT*EAID=1,2,\"Bluetooth Car Speed=1\",100\r"},
                           Speed{"0", 40, "AT*EAID=1,2,\"Bluetooth Car Speed=2\",100\r"},
                           Speed{"#", 20, "AT*EAID=1,2,\"Bluetooth Car Speed=3\",100\r"}}) {
        phone->written.clear();
        send(report(s.key, true));
        tickAndPoll();
        EXPECT_EQ(form->TimerCar->Interval(), s.interval);
        EXPECT_EQ(phone->writtenText(), s.command);
        send(report(s.key, false)); // a release sends nothing
        tickAndPoll();
        // The written text is not cleared in between, so an equal text means that nothing was
        // added.
        EXPECT_EQ(phone->writtenText(), s.command);
    }
}

TEST_F(Driving, ReportsBetweenTwoTicksActInTheOrderTheyCame) {
    form->TimerCar->SetEnabled(false);
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, bool>> before; // each followed by a tick
        std::vector<std::pair<std::string, bool>> batch;  // all before one tick
        int turnRate;
        int direction;
        bool moved;
    };
    // A release of 1 clears the turn too, so the first two cases differ by order alone: 3 pressed
    // last leaves +5, 1 released last leaves 0. Tapping v and then 1 ends with direction 0 and no
    // movement, as the tick moves the car by the state the whole batch leaves.
    const Case cases[] = {
        {"1 released, then 3 pressed", {{"1", true}}, {{"1", false}, {"3", true}}, +5, 0, false},
        {"3 pressed, then 1 released", {{"1", true}}, {{"3", true}, {"1", false}}, 0, 0, false},
        {"1 and 2 pressed", {}, {{"1", true}, {"2", true}}, -5, -1, true},
        {"2 tapped while 1 held", {{"1", true}}, {{"2", true}, {"2", false}}, 0, -1, true},
        {"v tapped, then 1 tapped",
         {},
         {{"v", true}, {"v", false}, {"1", true}, {"1", false}},
         0,
         0,
         false},
        {"1 tapped, then up tapped",
         {},
         {{"1", true}, {"1", false}, {"\x1b\x14", true}, {"\x1b\x14", false}},
         0,
         -1,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        form->car->InitCarState();
        for (const auto& [key, pressed] : c.before) {
            send(report(key, pressed));
            form->TimerCarTimer(form->TimerCar);
        }
        std::string chunk;
        for (const auto& [key, pressed] : c.batch)
            chunk += report(key, pressed);
        // Taken after the earlier ticks, so the comparison covers just the tick that follows the
        // batch.
        const int x = form->car->CarX;
        const int y = form->car->CarY;
        send(chunk);
        form->TimerCarTimer(form->TimerCar);
        EXPECT_EQ(form->car->TurnRate, c.turnRate);
        EXPECT_EQ(form->car->Direction, c.direction);
        EXPECT_EQ(form->car->CarX != x || form->car->CarY != y, c.moved);
    }
}

TEST_F(Driving, ASpeedKeyActsOncePerPress) {
    form->TimerCar->SetEnabled(false);
    const std::string speed1 = "AT*EAID=1,2,\"Bluetooth Car Speed=1\",100\r";
    const std::string speed3 = "AT*EAID=1,2,\"Bluetooth Car Speed=3\",100\r";
    // Tapped within one tick: the speed still changes.
    send(report("*", true) + report("*", false));
    tickAndPoll();
    EXPECT_EQ(form->TimerCar->Interval(), 60u);
    EXPECT_EQ(phone->writtenText(), speed1);
    // Held for many ticks: one command, not one a tick.
    send(report("#", true));
    for (int tick = 0; tick < 50; ++tick)
        tickAndPoll();
    EXPECT_EQ(form->TimerCar->Interval(), 20u);
    EXPECT_EQ(phone->writtenText(), speed1 + speed3);
    // The phone's answer to it does not end the press, nor start a new one.
    send("\r\nOK\r\n");
    tickAndPoll();
    EXPECT_EQ(phone->writtenText(), speed1 + speed3);
    // Pressed again: one more.
    send(report("#", false) + report("#", true));
    tickAndPoll();
    tickAndPoll();
    // The interval was 20 before this press as well: a command follows a press, not a change of
    // speed.
    EXPECT_EQ(phone->writtenText(), speed1 + speed3 + speed3);
    // Several presses within one tick: one command, for the speed the tick ends at, so a
    // slow line holds the tick up once, not once a press.
    send(report("#", false) + report("*", true) + report("*", false) + report("0", true) +
         report("0", false) + report("#", true));
    tickAndPoll();
    EXPECT_EQ(form->TimerCar->Interval(), 20u);
    // Of the three presses the last is #, so the speeds 60 and 40 are passed over and one command
    // is added.
    EXPECT_EQ(phone->writtenText(), speed1 + speed3 + speed3 + speed3);
}

TEST_F(Driving, StarThenHashChangesTheTickFrom60To20Ms) {
    send(report("*", true));
    platform.advance(20);
    EXPECT_EQ(form->TimerCar->Interval(), 60u);
    send(report("#", true));
    // The interval is 60 ms by now, so the next tick, which applies the key, can be that far off.
    platform.advance(60);
    EXPECT_EQ(form->TimerCar->Interval(), 20u);
    const std::string written = phone->writtenText();
    EXPECT_NE(written.find("Speed=1"), std::string::npos);
    EXPECT_NE(written.find("Speed=3"), std::string::npos);
    // find returns npos, the largest value, for a missing text, so this comparison proves the
    // order only together with the two checks above.
    EXPECT_LT(written.find("Speed=1"), written.find("Speed=3"));
}

TEST_F(Driving, HoldingOneMovesTenPixelsATickUntilItsRelease) {
    form->TimerCar->SetEnabled(false);
    send(report("1", true));
    // Heading 0 goes straight up from the start at 384, so x stays at 512.
    for (int y : {374, 364, 354}) {
        form->TimerCarTimer(form->TimerCar);
        EXPECT_EQ(form->car->CarX, 512);
        EXPECT_EQ(form->car->CarY, y);
    }
    send(report("1", false));
    form->TimerCarTimer(form->TimerCar);
    form->TimerCarTimer(form->TimerCar);
    EXPECT_EQ(form->car->CarY, 354);
}

TEST_F(Driving, ReverseLastsPastItsReleaseUntilAColon) {
    form->TimerCar->SetEnabled(false);
    send(report("v", true));
    send(report("v", false));
    // The release has arrived before the first tick, yet both ticks move the car: 384 + 10 = 394,
    // then 404.
    for (int y : {394, 404}) {
        form->TimerCarTimer(form->TimerCar);
        EXPECT_EQ(form->car->CarY, y);
    }
    send(report(":J", true));
    form->TimerCarTimer(form->TimerCar);
    EXPECT_EQ(form->car->CarY, 404);
}

TEST_F(Driving, OneHeldWithTwoTurnsLeftByFiveStepsATick) {
    form->TimerCar->SetEnabled(false);
    send(report("1", true));
    form->TimerCarTimer(form->TimerCar);
    send(report("2", true));
    // Turn rate -5 times direction -1 adds 5 to the heading on each tick.
    for (int heading : {5, 10, 15}) {
        form->TimerCarTimer(form->TimerCar);
        EXPECT_EQ(form->car->Heading, heading);
        EXPECT_EQ(form->car->Direction, -1);
    }
    send(report("2", false)); // the turn ends; the car drives on
    form->TimerCarTimer(form->TimerCar);
    EXPECT_EQ(form->car->Heading, 15);
    EXPECT_EQ(form->car->Direction, -1);
}

TEST_F(Driving, LampsAlternateEvery500MsOnePhasePerFrame) {
    // Driving started at 3500 ms after "Go !!": the lamps are off for the first 500 ms.
    const auto start = platform.now();
    for (int step = 0; step < 4; ++step) {
        // Looks 20 ms before each change, at 480, 980, 1480 and 1980 ms, when drive ticks have had
        // time to draw the phase. LampPhase is true while the lamps are off.
        platform.advanceTo(start + step * 500 + 480);
        const bool phase = step % 2 == 0;
        EXPECT_EQ(form->car->LampPhase, phase) << step;
        // No key is pressed, so the car keeps heading 0, which is drawn at angle 270.
        EXPECT_EQ(form->Image1->GetCanvas().Pixels(),
                  expectedFrame(form->car->CarX, form->car->CarY, 270, phase).Pixels())
            << step;
    }
}

} // namespace
