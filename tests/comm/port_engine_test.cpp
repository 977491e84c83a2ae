// The port's judgement on its own: no application, no timer, no device. Each test tells the
// engine the time and what the line did, and reads what it decided.
#include <comm/port_engine.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using comm::LinkLoss;
using comm::PortEngine;
using comm::WriteOutcome;

namespace {

using Kind = PortEngine::ReadStep::Kind;

TEST(PortEngine, WhatAReceiveStepReads) {
    struct Case {
        std::uint32_t queued;
        int inputLen;
        Kind kind;
        std::uint32_t count;
    };
    for (const Case& c : {Case{0, 0, Kind::Nothing, 0}, Case{10, 0, Kind::Read, 10},
                          Case{10, 3, Kind::Read, 3}, Case{10, 20, Kind::Read, 10},
                          Case{10, -5, Kind::Read, 10}, Case{4096, 100000, Kind::Read, 4096},
                          Case{4097, 0, Kind::Discard, 0}, Case{5000, 3, Kind::Discard, 0}}) {
        SCOPED_TRACE(std::to_string(c.queued) + " queued, read length " +
                     std::to_string(c.inputLen));
        const PortEngine::ReadStep step = PortEngine::receive(c.queued, c.inputLen);
        EXPECT_EQ(step.kind, c.kind);
        EXPECT_EQ(step.count, c.count);
    }
}

TEST(PortEngine, ModemLinesAndTheirLoss) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> bits; // one modem read each
        std::uint32_t mask;
        LinkLoss loss;
    };
    const std::uint32_t cts = serial::ModemCtsOn;
    const std::uint32_t dsr = serial::ModemDsrOn;
    const Case cases[] = {
        {"three wires: never held, no loss", {0, 0, 0}, 0, LinkLoss::None},
        {"CTS and DSR", {cts | dsr}, 24, LinkLoss::None},
        {"one line drops, one stays", {cts | dsr, cts}, 8, LinkLoss::None},
        {"held lines handed over", {dsr, serial::ModemRingOn}, 256, LinkLoss::None},
        {"all four", {cts | dsr | serial::ModemRingOn | serial::ModemRlsdOn}, 312, LinkLoss::None},
        {"held, then all low", {cts, 0}, 0, LinkLoss::LinesDropped},
        {"dropped stays dropped though they come back", {cts, 0, cts}, 8, LinkLoss::LinesDropped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PortEngine engine;
        engine.opened(0);
        for (std::uint32_t bits : c.bits)
            engine.modemLines(bits);
        EXPECT_EQ(engine.eventMask(), c.mask);
        EXPECT_EQ(engine.ctsHeld(), (c.bits.back() & cts) != 0);
        EXPECT_EQ(engine.loss(), c.loss);
    }
}

TEST(PortEngine, TheFirstLossIsToldOnceAndANewOpeningForgetsIt) {
    PortEngine engine;
    engine.opened(0);
    EXPECT_EQ(engine.takeLoss(), std::nullopt);
    engine.gone(serial::Gone::No, {});
    EXPECT_FALSE(engine.lossNoted());

    const serial::GoneDetail dropped{serial::GoneDetail::Kind::LinkDropped, "Nokia", "COM2"};
    engine.gone(serial::Gone::HungUp, dropped);
    engine.gone(serial::Gone::Removed, {serial::GoneDetail::Kind::Other, "x", "COM2"});
    engine.modemLines(serial::ModemCtsOn);
    engine.modemLines(0);
    EXPECT_EQ(engine.loss(), LinkLoss::HungUp) << "the first cause stays";
    EXPECT_EQ(engine.lossDetail(), dropped);
    EXPECT_EQ(engine.takeLoss(), LinkLoss::HungUp);
    EXPECT_EQ(engine.takeLoss(), std::nullopt);
    EXPECT_EQ(engine.loss(), LinkLoss::HungUp) << "told, still noted";

    // The lines held before survive into the next opening; their history does not.
    engine.modemLines(serial::ModemDsrOn);
    engine.opened(100);
    EXPECT_FALSE(engine.lossNoted());
    EXPECT_EQ(engine.lossDetail(), serial::GoneDetail{});
    EXPECT_EQ(engine.eventMask(), 16u);
    engine.gone(serial::Gone::Removed, {});
    EXPECT_EQ(engine.takeLoss(), LinkLoss::Removed);
}

// A line that takes at most `room` bytes in each turn, and what the turns asked of it.
struct Line {
    explicit Line(PortEngine& e) : engine(e) {}
    PortEngine& engine;
    std::size_t room = 1 << 20;
    std::string taken;
    std::vector<std::uint32_t> timeouts; // of every write asked for
    int writes = 0;

    // One turn at the line at `now`; each write costs `msEach` of the turn.
    void turn(PortEngine::Millis now, PortEngine::Millis msEach = 0) {
        while (const auto step = engine.nextWrite(now)) {
            ++writes;
            timeouts.push_back(step->timeoutMs);
            const std::size_t n = std::min(room, step->bytes.size());
            taken.append(step->bytes.substr(0, n));
            room -= n;
            now += msEach;
            engine.wrote(static_cast<std::uint32_t>(n), n == step->bytes.size(), now);
        }
    }
    void poll(PortEngine::Millis now) {
        engine.poll(now);
        turn(now);
    }
};

const std::string speed1 = "AT*EAID=1,2,\"Bluetooth Car Speed=1\",100\r";
const std::string speed2 = "AT*EAID=1,2,\"Bluetooth Car Speed=2\",100\r";
const std::string speed3 = "AT*EAID=1,2,\"Bluetooth Car Speed=3\",100\r";
constexpr int Speed = 0;

TEST(PortEngine, AFullLineKeepsTheRestInOrderForLaterPolls) {
    PortEngine engine;
    engine.opened(0);
    Line line{engine};
    line.room = 10;
    ASSERT_TRUE(engine.queue("AT*EAM=\"Ruvelta\"\r", true, PortEngine::NoSlot, 0));
    line.turn(0);
    EXPECT_EQ(engine.lastOutcome(), WriteOutcome::Started);
    EXPECT_EQ(line.taken, "AT*EAM=\"Ru");
    EXPECT_EQ(line.writes, 11) << "one write per byte, the last one refused";
    ASSERT_TRUE(engine.queue("AT\r", false, PortEngine::NoSlot, 5));
    line.turn(5);
    EXPECT_EQ(engine.lastOutcome(), WriteOutcome::Waiting);
    EXPECT_EQ(engine.queuedBytes(), 10u);

    line.room = 100;
    line.poll(10);
    EXPECT_EQ(line.taken, "AT*EAM=\"Ruvelta\"\rAT\r");
    EXPECT_EQ(engine.lastOutcome(), WriteOutcome::Sent);
    EXPECT_EQ(engine.queuedBytes(), 0u);
    EXPECT_EQ(engine.takeLoss(), std::nullopt);
}

TEST(PortEngine, NoTurnWaitsLongerThanAFrame) {
    PortEngine engine;
    engine.opened(0);
    Line line{engine};
    // A line that takes each byte 3 ms after it is given (a driver that completes a write once
    // it is sent): the first turn stops as a frame's time is spent.
    ASSERT_TRUE(engine.queue(std::string(40, 'x'), true, PortEngine::NoSlot, 0));
    line.turn(0, 3);
    EXPECT_EQ(line.taken.size(), 7u);
    for (std::uint32_t timeout : line.timeouts)
        EXPECT_LE(timeout, PortEngine::MaxWriteBlockMs);
    EXPECT_EQ(line.timeouts.front(), PortEngine::MaxWriteBlockMs);
    EXPECT_EQ(line.timeouts.back(), PortEngine::MaxWriteBlockMs - 18);

    // A line that took nothing is only tried on the next turns, not waited on.
    line.room = 0;
    line.poll(30);
    line.timeouts.clear();
    line.poll(40);
    EXPECT_EQ(line.timeouts, (std::vector<std::uint32_t>{PortEngine::StalledTryMs}));
    line.room = 1000;
    line.poll(50);
    EXPECT_EQ(line.taken, std::string(40, 'x'));
}

TEST(PortEngine, ANewerSpeedCommandReplacesAnUnsentOne) {
    struct Case {
        const char* name;
        std::size_t room;  // what the line takes before it stalls
        std::string taken; // in all, once it flows again
    };
    const Case cases[] = {
        // The first command is no speed command: it stays, and keeps its place.
        {"none sent: only the newest goes", 0, "AT\r" + speed3},
        {"one started: it ends, then the newest", 8, "AT\r" + speed1 + speed3},
        {"a line that flows takes them all", 1000, "AT\r" + speed1 + speed2 + speed3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PortEngine engine;
        engine.opened(0);
        Line line{engine};
        line.room = c.room;
        ASSERT_TRUE(engine.queue("AT\r", true, PortEngine::NoSlot, 0));
        for (const std::string& speed : {speed1, speed2, speed3}) {
            EXPECT_TRUE(engine.queue(speed, true, Speed, 0));
            line.turn(0);
        }
        line.room = 1000;
        line.poll(10);
        EXPECT_EQ(line.taken, c.taken);
        EXPECT_EQ(engine.queuedBytes(), 0u);
    }
}

TEST(PortEngine, TheQueueIsBounded) {
    PortEngine engine;
    engine.opened(0);
    const std::string line(100, 'x');
    std::size_t queued = 0;
    while (engine.queue(line, true, PortEngine::NoSlot, 0))
        queued += line.size();
    EXPECT_EQ(engine.lastOutcome(), WriteOutcome::Dropped);
    EXPECT_EQ(queued, PortEngine::MaxQueuedBytes / 100 * 100);
    EXPECT_EQ(engine.queuedBytes(), queued) << "a dropped write leaves nothing of itself";
    // A speed command still finds room in the place of the one it replaces.
    EXPECT_TRUE(engine.queue(std::string(24, 's'), true, Speed, 0));
    EXPECT_TRUE(engine.queue(std::string(24, 't'), true, Speed, 0));
    Line drain{engine};
    drain.poll(10);
    EXPECT_EQ(drain.taken.size(), queued + 24);
    EXPECT_TRUE(drain.taken.ends_with(std::string(24, 't')));
}

TEST(PortEngine, WritesRefusedForThreeSecondsAreALostLink) {
    struct Case {
        const char* name;
        PortEngine::Millis takesAt; // the line takes a byte then; -1 never
        PortEngine::Millis lostAt;  // -1: not lost by 6 s
    };
    for (const Case& c : {Case{"refused throughout", -1, 3000},
                          Case{"a byte taken starts the count again", 2500, 5500},
                          Case{"taken just before the limit", 2990, 5990}}) {
        SCOPED_TRACE(c.name);
        PortEngine engine;
        engine.opened(0);
        Line line{engine};
        line.room = 0;
        ASSERT_TRUE(engine.queue(std::string(500, 'x'), true, PortEngine::NoSlot, 0));
        line.turn(0);
        PortEngine::Millis lostAt = -1;
        for (PortEngine::Millis now = 10; now <= 6000 && lostAt < 0; now += 10) {
            line.room = now == c.takesAt ? 1 : 0;
            line.poll(now);
            if (const auto loss = engine.takeLoss()) {
                EXPECT_EQ(*loss, LinkLoss::WritesRefused);
                lostAt = now;
            }
        }
        EXPECT_EQ(lostAt, c.lostAt);
    }
}

TEST(PortEngine, ALostLinkTakesNoMoreOutput) {
    PortEngine engine;
    engine.opened(0);
    Line line{engine};
    line.room = 0;
    ASSERT_TRUE(engine.queue("AT\r", true, PortEngine::NoSlot, 0));
    line.turn(0);
    // The device was found gone by the write: a hang-up, not a refusal.
    engine.gone(serial::Gone::HungUp, {});
    line.poll(3500);
    EXPECT_EQ(engine.loss(), LinkLoss::HungUp);
    EXPECT_EQ(line.writes, 1);
    EXPECT_FALSE(engine.queue("AT\r", true, PortEngine::NoSlot, 3600));
    EXPECT_EQ(engine.lastOutcome(), WriteOutcome::Dropped);

    // A new opening starts with nothing waiting.
    engine.opened(4000);
    EXPECT_EQ(engine.queuedBytes(), 0u);
    line.room = 10;
    ASSERT_TRUE(engine.queue("AT\r", true, PortEngine::NoSlot, 4000));
    line.turn(4000);
    EXPECT_EQ(engine.lastOutcome(), WriteOutcome::Sent);
}

TEST(PortEngine, EmptyWrites) {
    PortEngine engine;
    engine.opened(0);
    Line line{engine};
    // An empty array is nothing to write; an empty text is one empty write.
    EXPECT_TRUE(engine.queue("", true, PortEngine::NoSlot, 0));
    line.turn(0);
    EXPECT_EQ(line.writes, 0);
    EXPECT_EQ(engine.lastOutcome(), WriteOutcome::Sent);
    EXPECT_TRUE(engine.queue("", false, PortEngine::NoSlot, 0));
    line.turn(0);
    EXPECT_EQ(line.writes, 1);
    EXPECT_EQ(engine.lastOutcome(), WriteOutcome::Sent);
}

} // namespace
