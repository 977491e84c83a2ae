#include "comm_fixture.h"

#include <algorithm>

using namespace comm;
using serial::fake::Op;

namespace {

using CommConcurrency = CommFixture;

// The main window's receive handler: cut the link when no line is held, then read.
TEST_F(CommConcurrency, AReceiveHandlerThatClosesThePort) {
    std::vector<std::string> read;
    int modemEvents = 0;
    comm->SetRThreshold(1);
    comm->OnReceiveData = [&](toolkit::Object*) {
        if (comm->ReadCommEvent() == 0)
            comm->SetPortOpen(false);
        read.push_back(comm->ReadInputData());
    };
    comm->OnModemStateChange = [&](toolkit::Object*, std::uint32_t) { ++modemEvents; };
    openQuietly();
    com1.queueInput("+CKEV: 1,1");
    platform.advance(50);

    EXPECT_FALSE(comm->PortOpen());
    EXPECT_EQ(read, (std::vector<std::string>{""}));
    // Once from the read, once from the same tick's modem step.
    EXPECT_EQ(failures(), (std::vector<comm::Failure>{NotOpened, NotOpened}));
    EXPECT_EQ(modemEvents, 0);
    EXPECT_EQ(ops(), (std::vector<Op>{Op::ClearError, Op::Close})) << "nothing after the close";
}

TEST_F(CommConcurrency, AReceiveHandlerThatClosesThePortWhileLinesAreHeld) {
    // The masks of steps 6 and 8 are used as they stand after the close.
    std::vector<std::uint32_t> modem;
    std::vector<std::uint32_t> errors;
    comm->SetRThreshold(1);
    comm->OnReceiveData = [&](toolkit::Object*) { comm->SetPortOpen(false); };
    comm->OnModemStateChange = [&](toolkit::Object*, std::uint32_t m) { modem.push_back(m); };
    comm->OnReceiveError = [&](toolkit::Object*, std::uint32_t m) { errors.push_back(m); };
    com1.modemBits = serial::ModemCtsOn;
    openQuietly();
    com1.queueInput("x");
    com1.errors = serial::ErrorOverrun;
    platform.advance(30);
    EXPECT_EQ(modem, (std::vector<std::uint32_t>{8}));
    EXPECT_EQ(errors, (std::vector<std::uint32_t>{serial::ErrorOverrun}));
    EXPECT_EQ(failures(), (std::vector<comm::Failure>{NotOpened}));
}

// A box opened from a handler runs its own loop, in which the poll goes on: ticks nest.
TEST_F(CommConcurrency, TicksNestedInsideAMessageBoxDeliverEveryByteOnce) {
    platform.setMessageBoxDuration([](const std::string&) { return 45; });
    std::string received;
    int depth = 0;
    int deepest = 0;
    comm->SetRThreshold(1);
    comm->OnReceiveData = [&](toolkit::Object*) {
        ++depth;
        deepest = std::max(deepest, depth);
        received += comm->ReadInputData();
        if (received == "first")
            app.ShowMessage("Connecting");
        --depth;
    };
    openQuietly();
    com1.queueInput("first");
    for (int t = 15; t <= 45; t += 10)
        platform.postAt(t, [this, t] { com1.queueInput(std::to_string(t)); });
    platform.advance(100);

    EXPECT_EQ(deepest, 2);
    EXPECT_EQ(received, "first15253545");
    EXPECT_TRUE(comm->PortOpen());
    EXPECT_EQ(com1.queued(), 0u);
}

// A machine too busy to finish a tick within the polling interval (here each device call
// takes 6 ms for two seconds): every message-processing step of a tick finds the next tick
// due. A tick still runs inside another, but no deeper; piled up without end, the ticks ran
// the stack out within seconds.
TEST_F(CommConcurrency, OnAMachineTooSlowForTheIntervalTicksNestOnlyOneDeep) {
    std::string received;
    std::string sent;
    comm->SetRThreshold(1);
    comm->OnReceiveData = [&](toolkit::Object*) { received += comm->ReadInputData(); };
    com1.modemBits = serial::ModemCtsOn | serial::ModemDsrOn;
    openQuietly();
    constexpr std::int64_t slowUntil = 2000;
    com1.onCall = [this](Op) {
        if (platform.now() < slowUntil)
            platform.pass(6);
    };
    for (int t = 100; t < slowUntil; t += 100) {
        // Appended, not "<" + ...: GCC 12's -O2 warns of an overlapping copy in that operator.
        std::string piece = "<";
        piece += std::to_string(t);
        piece += '>';
        sent += piece;
        platform.postAt(t, [this, piece] { com1.queueInput(piece); });
    }
    platform.advance(slowUntil + 100);
    com1.onCall = nullptr;

    // The outer tick, one inside it, and one more that its processing let in and that ended
    // at once.
    EXPECT_LE(platform.deepestNesting(), 3);
    EXPECT_EQ(received, sent) << "the poll went on";
    EXPECT_TRUE(comm->PortOpen());
    EXPECT_EQ(comm->linkLoss(), LinkLoss::None);
}

TEST_F(CommConcurrency, ANestedTickClosesThePortUnderTheOuterTick) {
    std::vector<std::string> seen;
    int modemEvents = 0;
    comm->SetRThreshold(1);
    comm->OnReceiveData = [&](toolkit::Object*) {
        seen.push_back(comm->ReadInputData());
        if (seen.size() == 2)
            comm->SetPortOpen(false);
    };
    comm->OnModemStateChange = [&](toolkit::Object*, std::uint32_t) {
        // A handler that takes 25 ms and then lets the loop run: the next polls run inside.
        if (++modemEvents == 1) {
            com1.queueInput("second");
            platform.advance(25);
            app.ProcessMessages();
        }
    };
    com1.modemBits = serial::ModemDsrOn;
    openQuietly();
    com1.queueInput("first");
    platform.advance(60);

    EXPECT_EQ(seen, (std::vector<std::string>{"first", "second"}));
    EXPECT_FALSE(comm->PortOpen());
    EXPECT_FALSE(com1.isOpen);
    // The nested tick still raises the modem event after its close, with the mask as it
    // stands; then the outer tick ends its steps without a device.
    EXPECT_EQ(modemEvents, 2);
    // Only the nested tick that closed the port shows the message, from its modem step.
    EXPECT_EQ(failures(), (std::vector<comm::Failure>{NotOpened}));
    EXPECT_EQ(ports.callsOf(Op::Close).size(), 1u);
}

TEST_F(CommConcurrency, AHandlerMayReplaceItselfAndReopenThePort) {
    int first = 0;
    int second = 0;
    comm->SetRThreshold(1);
    comm->OnReceiveData = [&](toolkit::Object*) {
        ++first;
        comm->OnReceiveData = [&](toolkit::Object*) {
            ++second;
            comm->ReadInputData();
        };
        comm->SetPortOpen(false);
        comm->SetPortOpen(true);
        com1.queueInput("again"); // the reopen purged the queue
    };
    openQuietly();
    com1.queueInput("x");
    platform.advance(20);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    EXPECT_TRUE(comm->PortOpen());
    EXPECT_EQ(comm->ReadInputData(), "again");
    EXPECT_TRUE(failures().empty());
}

} // namespace
