/*
 * Drives the component's polling tick by moving simulated time, then checks its reads and writes
 * against a fake port that logs device calls. A tick comes each 10 ms: it queries errors and queue
 * length, raises the receive event, reads the modem lines, then raises modem and error events.
 * Handlers may read from inside the tick, and such a read shares the stored error mask and last
 * received data with it, so the order of steps shows in the results. Most tests open the port
 * first, since opening purges the input queue and clears nothing queued afterwards.
 */
#include "comm_fixture.h"

#include <numeric>

using namespace comm;
using serial::fake::Op;

namespace {

using CommPolling = CommFixture;

// Two queued bytes meet a threshold of 1 on each of three ticks but stay below 3 until the third
// byte arrives. A threshold of 0 turns the event off rather than making it fire with nothing
// queued.
TEST_F(CommPolling, ReceiveEventFollowsTheThreshold) {
    for (int threshold : {0, 1, 3}) {
        SCOPED_TRACE(threshold);
        serial::fake::FakePorts local;
        auto* component = app.Create<TComm>(local);
        component->SetRThreshold(threshold);
        int calls = 0;
        component->OnReceiveData = [&](toolkit::Object* sender) {
            EXPECT_EQ(sender, component);
            ++calls;
        };
        // Opened before the bytes are queued, because the opening purge would drop them.
        component->SetPortOpen(true);
        local.port("COM1").queueInput("ab");
        platform.advance(30);
        // A handler that reads nothing is called again on every tick.
        EXPECT_EQ(calls, threshold == 1 ? 3 : 0);
        local.port("COM1").queueInput("c");
        platform.advance(10);
        EXPECT_EQ(calls, threshold == 1 ? 4 : threshold == 3 ? 1 : 0);
        // Closed while local still exists: it ends with this round, and later rounds advance the
        // same platform.
        component->SetPortOpen(false);
    }
}

// The event mask shows which lines are held now, not which ones changed, so steady lines raise the
// same event on tick after tick. CTS counts 8 and DSR 16, hence 24 for both and 8 once DSR falls.
TEST_F(CommPolling, ModemLinesGiveTheEventMaskOnEveryTick) {
    std::vector<std::uint32_t> events;
    comm->OnModemStateChange = [&](toolkit::Object* sender, std::uint32_t mask) {
        EXPECT_EQ(sender, comm);
        events.push_back(mask);
    };
    com1.modemBits = serial::ModemCtsOn | serial::ModemDsrOn;
    comm->SetPortOpen(true);
    platform.advance(20);
    EXPECT_EQ(events, (std::vector<std::uint32_t>{24, 24}));
    EXPECT_EQ(comm->ReadCommEvent(), 24u);
    EXPECT_TRUE(comm->ReadCTSHolding());
    EXPECT_TRUE(comm->ReadDSRHolding());
    EXPECT_FALSE(comm->ReadCDHolding());
    EXPECT_FALSE(comm->ReadRIHolding());

    com1.modemBits = serial::ModemCtsOn;
    platform.advance(10);
    EXPECT_EQ(events.back(), 8u);
    EXPECT_FALSE(comm->ReadDSRHolding());

    com1.modemBits = serial::ModemRlsdOn | serial::ModemRingOn;
    platform.advance(10);
    EXPECT_EQ(events.back(), 32u + 256u);
    EXPECT_TRUE(comm->ReadCDHolding());
    EXPECT_TRUE(comm->ReadRIHolding());
    EXPECT_FALSE(comm->ReadCTSHolding());

    // With no line held the mask is 0 and the event is not raised, even on the tick where the
    // lines fall.
    com1.modemBits = 0;
    events.clear();
    platform.advance(30);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(comm->ReadCommEvent(), 0u);
}

// The mask of 8 was taken during opening, as no tick has run before the failure is set. The failed
// query must leave it alone: reading a failure as 0 would look like dropped lines.
TEST_F(CommPolling, AFailedModemReadChangesNothing) {
    com1.modemBits = serial::ModemCtsOn;
    openQuietly();
    com1.failing.insert(Op::ModemStatus);
    com1.modemBits = 0;
    platform.advance(10);
    EXPECT_EQ(comm->ReadCommEvent(), 8u);
    EXPECT_TRUE(comm->ReadCTSHolding());
}

// The receive event comes before the tick's modem query, so a handler sees the mask left by the
// previous tick, or by the opening on the first one.
TEST_F(CommPolling, TheReceiveHandlerSeesTheLinesOfTheTickBefore) {
    std::vector<unsigned long> seen;
    comm->SetRThreshold(1);
    comm->OnReceiveData = [&](toolkit::Object*) { seen.push_back(comm->ReadCommEvent()); };
    // Data and lines that are there when the port opens: the first tick already knows them.
    com1.modemBits = serial::ModemCtsOn | serial::ModemDsrOn;
    com1.failing.insert(Op::Purge); // so the data survives the opening purge
    com1.queueInput("x");
    comm->SetPortOpen(true);
    platform.advance(10);
    // DSR falls before the second tick, whose receive handler still sees 24; only the modem step
    // after it stores 8. The handler never reads, so the one byte raises the event both times.
    com1.modemBits = serial::ModemCtsOn;
    platform.advance(10);
    EXPECT_EQ(seen, (std::vector<unsigned long>{24, 24}));
    EXPECT_EQ(comm->ReadCommEvent(), 8u);
}

// One status query supplies both the queue length for the receive event and the error mask, which
// is why just two device calls serve three events. The error mask is raised last, from the value
// stored at the start of the tick.
TEST_F(CommPolling, TickStepsInOrder) {
    std::vector<std::string> steps;
    comm->SetRThreshold(1);
    comm->OnReceiveData = [&](toolkit::Object*) { steps.push_back("receive"); };
    comm->OnModemStateChange = [&](toolkit::Object*, std::uint32_t) { steps.push_back("modem"); };
    comm->OnReceiveError = [&](toolkit::Object*, std::uint32_t mask) {
        steps.push_back("error " + std::to_string(mask));
    };
    openQuietly();
    com1.queueInput("x");
    com1.modemBits = serial::ModemDsrOn;
    com1.errors = serial::ErrorFrame | serial::ErrorOverrun;
    platform.advance(10);
    EXPECT_EQ(steps, (std::vector<std::string>{"receive", "modem", "error 10"}));
    EXPECT_EQ(ops(), (std::vector<Op>{Op::ClearError, Op::ModemStatus}));
    EXPECT_EQ(comm->ReadCommError(), 10u);

    // The device cleared its errors when it reported them.
    steps.clear();
    platform.advance(10);
    EXPECT_EQ(steps, (std::vector<std::string>{"receive", "modem"}));
    EXPECT_EQ(comm->ReadCommError(), 0u);
}

// A tick processes messages once, and once more after each modem or error handler that ran. With
// both handlers and an error that makes 1 + 2 = 3 turns; an error handler with no errors to report
// adds none.
TEST_F(CommPolling, MessagesAreProcessedAgainOnlyAfterAHandlerRan) {
    struct Case {
        const char* name;
        bool modemHandler;
        bool errorHandler;
        std::uint32_t errors;
        int turns;
    };
    const Case cases[] = {
        {"no handlers", false, false, serial::ErrorFrame, 1},
        {"a modem handler", true, false, serial::ErrorFrame, 2},
        {"both handlers", true, true, serial::ErrorFrame, 3},
        {"an error handler and no errors", false, true, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int handled = 0;
        // Handlers from the round before captured that round's counter by reference, so they are
        // removed before new ones are set.
        comm->OnModemStateChange = nullptr;
        comm->OnReceiveError = nullptr;
        if (c.modemHandler)
            comm->OnModemStateChange = [&](toolkit::Object*, std::uint32_t) { ++handled; };
        if (c.errorHandler)
            comm->OnReceiveError = [&](toolkit::Object*, std::uint32_t) { ++handled; };
        openQuietly();
        com1.modemBits = serial::ModemDsrOn;
        com1.errors = c.errors;
        const int before = platform.messageTurns();
        platform.advance(10);
        EXPECT_EQ(platform.messageTurns() - before, c.turns);
        EXPECT_EQ(handled, c.turns - 1);
        comm->SetPortOpen(false);
    }
}

// The tick's status query takes the parity error from the device and stores it. The read in the
// handler makes its own query, finds no errors left and stores 0 over it, so the later error step
// has nothing to raise.
TEST_F(CommPolling, AReadInTheReceiveHandlerReplacesTheErrorsOfTheTick) {
    bool errorEvent = false;
    comm->SetRThreshold(1);
    comm->OnReceiveData = [&](toolkit::Object*) { comm->ReadInputData(); };
    comm->OnReceiveError = [&](toolkit::Object*, std::uint32_t) { errorEvent = true; };
    openQuietly();
    com1.queueInput("x");
    com1.errors = serial::ErrorRxParity;
    platform.advance(10);
    EXPECT_FALSE(errorEvent);
    EXPECT_EQ(comm->ReadCommError(), 0u);
}

TEST_F(CommPolling, ReadInputDataDeliversTheBytesExactly) {
    openQuietly();
    std::string all(256, '\0');
    // Covers each byte value, including zero, so that text handling which stops at a terminator or
    // alters high bytes would show.
    std::iota(all.begin(), all.end(), '\0');
    com1.queueInput(all);
    EXPECT_EQ(comm->ReadInputData(), all);
    EXPECT_EQ(com1.queued(), 0u);

    // Nothing queued: the previous text again.
    EXPECT_EQ(comm->ReadInputData(), all);
    EXPECT_EQ(comm->ReadInputByte(), toolkit::ByteArray(all.begin(), all.end()));
    EXPECT_TRUE(failures().empty());
}

// A later read must not write into an array already handed out; a caller may keep it across reads.
TEST_F(CommPolling, AnArrayOnceReturnedNeverChanges) {
    openQuietly();
    com1.queueInput("one");
    const toolkit::ByteArray first = comm->ReadInputByte();
    com1.queueInput("two!");
    EXPECT_EQ(comm->ReadInputByte(), (toolkit::ByteArray{'t', 'w', 'o', '!'}));
    EXPECT_EQ(first, (toolkit::ByteArray{'o', 'n', 'e'}));
    EXPECT_EQ(comm->ReadInputData(), "two!") << "text and bytes come from the same read";
}

// The limit is judged on the whole queue, before InputLen applies: asking for 3 bytes does not
// save a queue of 4097. The input is purged without a read, and the caller gets the previous text.
TEST_F(CommPolling, MoreThanTheBufferIsDiscarded) {
    openQuietly();
    com1.queueInput("before");
    ASSERT_EQ(comm->ReadInputData(), "before");
    for (std::size_t queued : {4097u, 5000u}) {
        com1.queueInput(std::string(queued, 'x'));
        comm->SetInputLen(3);
        ports.clearCalls();
        EXPECT_EQ(comm->ReadInputData(), "before");
        EXPECT_EQ(ops(), (std::vector<Op>{Op::ClearError, Op::Purge}));
        EXPECT_EQ(ports.calls()[1].arg, serial::PurgeRxClear);
        EXPECT_EQ(com1.queued(), 0u);
    }
    // 4096 fit exactly.
    comm->SetInputLen(0);
    com1.queueInput(std::string(4096, 'y'));
    EXPECT_EQ(comm->ReadInputData(), std::string(4096, 'y'));
}

TEST_F(CommPolling, ReadLength) {
    // {InputLen, queued, read asked for}: never more than is queued, so the read cannot wait.
    struct Case {
        int inputLen;
        std::size_t queued;
        std::uint32_t asked;
    };
    // A positive InputLen caps the read, so 3 of 10 leaves 7 queued; 0 and negative values ask for
    // whatever is queued.
    for (const Case& c : {Case{3, 10, 3}, Case{0, 10, 10}, Case{20, 10, 10}, Case{-5, 10, 10},
                          Case{100000, 4096, 4096}}) {
        SCOPED_TRACE(c.inputLen);
        serial::fake::FakePorts local;
        auto* component = app.Create<TComm>(local);
        component->SetPortOpen(true);
        component->SetInputLen(c.inputLen);
        local.port("COM1").queueInput(std::string(c.queued, 'q'));
        EXPECT_EQ(component->ReadInputData(), std::string(c.asked, 'q'));
        ASSERT_EQ(local.callsOf(Op::Read).size(), 1u);
        EXPECT_EQ(local.callsOf(Op::Read)[0].arg, c.asked);
        EXPECT_EQ(local.port("COM1").queued(), c.queued - c.asked);
        component->SetPortOpen(false);
    }
}

// The threshold is compared with what is still queued, so leftovers raise the event again without
// new input: 10, 7, 4 and 1 bytes give four events, and the empty queue gives no fifth.
TEST_F(CommPolling, PartOfTheQueueReadLeavesTheRestForTheNextTick) {
    int events = 0;
    comm->SetRThreshold(1);
    comm->SetInputLen(3);
    std::vector<std::string> chunks;
    comm->OnReceiveData = [&](toolkit::Object*) {
        ++events;
        chunks.push_back(comm->ReadInputData());
    };
    openQuietly();
    com1.queueInput("0123456789");
    platform.advance(40);
    EXPECT_EQ(chunks, (std::vector<std::string>{"012", "345", "678", "9"}));
    platform.advance(10);
    EXPECT_EQ(events, 4);
}

// Callers can't tell a failed read from an empty queue by the data alone, as both return the
// previous data.
TEST_F(CommPolling, AFailedReadChangesNothing) {
    openQuietly();
    com1.queueInput("kept");
    ASSERT_EQ(comm->ReadInputData(), "kept");
    com1.queueInput("lost");
    com1.failing.insert(Op::Read);
    EXPECT_EQ(comm->ReadInputData(), "kept");
    EXPECT_EQ(comm->ReadInputByte(), (toolkit::ByteArray{'k', 'e', 'p', 't'}));
}

TEST_F(CommPolling, WithNoDeviceReadsSayWhyAndReturnThePreviousData) {
    openQuietly();
    com1.queueInput("last");
    ASSERT_EQ(comm->ReadInputData(), "last");
    // A read with nothing queued still queries the status, so it stores the break error while
    // returning the old text.
    com1.errors = serial::ErrorBreak;
    ASSERT_EQ(comm->ReadInputData(), "last");
    ASSERT_EQ(comm->ReadCommError(), serial::ErrorBreak);
    comm->SetPortOpen(false);
    ports.clearCalls();

    // Each read without a device reports its own failure and makes no device call, yet the data
    // outlives the closing. The stored error mask does not: it reads 0 here.
    EXPECT_EQ(comm->ReadInputData(), "last");
    EXPECT_EQ(comm->ReadInputByte(), (toolkit::ByteArray{'l', 'a', 's', 't'}));
    EXPECT_EQ(failures(), (std::vector<comm::Failure>{NotOpened, NotOpened}));
    EXPECT_EQ(comm->ReadCommError(), 0u);
    EXPECT_TRUE(ports.calls().empty());

    // These neither test for a device nor tell the user.
    EXPECT_EQ(comm->ReadInDataCount(), 0u);
    comm->SetInDataCount(0);
    EXPECT_EQ(failures().size(), 2u);
}

// Asking for the count runs the status query that clears the device's errors, so an error pending
// then never reaches the stored mask.
TEST_F(CommPolling, QueuedCountAndDiscardingInput) {
    openQuietly();
    com1.queueInput("abcd");
    com1.errors = serial::ErrorFrame;
    EXPECT_EQ(comm->ReadInDataCount(), 4u);
    EXPECT_EQ(comm->ReadCommError(), 0u) << "the count does not store the errors it clears";
    EXPECT_EQ(com1.errors, 0u);

    // Only 0 discards the input; another count is ignored rather than trimming the queue to that
    // length.
    comm->SetInDataCount(2);
    EXPECT_EQ(com1.queued(), 4u);
    comm->SetInDataCount(0);
    EXPECT_EQ(com1.queued(), 0u);
    EXPECT_EQ(ports.callsOf(Op::Purge).at(0).arg, serial::PurgeRxClear);
}

TEST_F(CommPolling, OutputByteWritesOneByteAtATime) {
    openQuietly();
    EXPECT_TRUE(comm->OutputByte({'A', 'T', '\r'}));
    const auto writes = ports.callsOf(Op::Write);
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[0].bytes, (std::vector<unsigned char>{'A'}));
    EXPECT_EQ(writes[1].bytes, (std::vector<unsigned char>{'T'}));
    EXPECT_EQ(writes[2].bytes, (std::vector<unsigned char>{'\r'}));
    EXPECT_EQ(com1.writtenText(), "AT\r");

    ports.clearCalls();
    // An empty array succeeds without touching the device, provided the port is open.
    EXPECT_TRUE(comm->OutputByte({}));
    EXPECT_TRUE(ports.calls().empty());

    // A failed write ends the command there, and says so.
    com1.failing.insert(Op::Write);
    // The first byte fails, so the second is never tried. The return value alone tells of it;
    // OnFailure is not raised for a failed write.
    EXPECT_FALSE(comm->OutputByte({'x', 'y'}));
    EXPECT_EQ(ports.callsOf(Op::Write).size(), 1u);
    EXPECT_TRUE(failures().empty());
}

TEST_F(CommPolling, AWriteWaitsNoLongerThanAFrame) {
    openQuietly();
    // 40 bytes of 10 bits at 9600 baud take 41.7 ms on the line: more than the GUI thread may
    // wait, so the line is given what fits meanwhile.
    EXPECT_TRUE(comm->OutputByte(toolkit::ByteArray(40, 'x')));
    EXPECT_LE(com1.writeTimeout, TComm::MaxWriteBlockMs);
    EXPECT_GT(com1.writeTimeout, 0u);
    // These 96 bytes go out as one write and would need 100 ms on the line, so a timeout scaled to
    // the length alone would exceed the limit.
    EXPECT_TRUE(comm->OutputString(std::string(96, 'x')));
    EXPECT_LE(com1.writeTimeout, TComm::MaxWriteBlockMs);
}

TEST_F(CommPolling, OutputStringIsOneWrite) {
    openQuietly();
    // The length is given because the text holds a zero byte, at which construction from the
    // literal alone would stop.
    const std::string text("AT\0+X\r", 6);
    EXPECT_TRUE(comm->OutputString(text));
    // Unlike an empty array, an empty string still makes a device write, of 0 bytes.
    EXPECT_TRUE(comm->OutputString(""));
    const auto writes = ports.callsOf(Op::Write);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].bytes, std::vector<unsigned char>(text.begin(), text.end()));
    EXPECT_EQ(writes[1].arg, 0u);

    com1.failing.insert(Op::Write);
    EXPECT_FALSE(comm->OutputString("AT"));
    EXPECT_TRUE(failures().empty());
}

TEST_F(CommPolling, WritesWithNoDeviceFailAndSayWhyWithoutABox) {
    EXPECT_FALSE(comm->OutputByte({'A'}));
    // The device is checked before the length, so even an empty array fails and reports when the
    // port is closed.
    EXPECT_FALSE(comm->OutputByte({}));
    EXPECT_FALSE(comm->OutputString("A"));
    EXPECT_EQ(failures(), (std::vector<comm::Failure>(3, NotOpened)));
    EXPECT_TRUE(platform.messageBoxes().empty());
    EXPECT_TRUE(ports.calls().empty());
}

} // namespace
