/*
 * Checks when an open link counts as lost, and that the loss is reported once, from a polling
 * tick. The fake device goes away, drops its modem lines or refuses writes; advancing the clock
 * runs the tick that notices, raises OnLinkLost and leaves the cause in linkLoss(). The handler
 * closes the port inside the event, so the rest of that tick must cope with a closed port. A new
 * opening clears the cause.
 */
#include "comm_fixture.h"

#include <optional>
#include <vector>

using namespace comm;
using serial::Gone;
using serial::fake::Op;

namespace {

struct CommLinkLoss : CommFixture {
    int raised = 0;

    void SetUp() override {
        CommFixture::SetUp();
        // As the main window does: the handler closes the port.
        comm->OnLinkLost = [this](toolkit::Object* sender) {
            EXPECT_EQ(sender, comm);
            ++raised;
            comm->SetPortOpen(false);
        };
        // Any queued byte now makes the tick read, which is how a device can be found gone by
        // Op::Read.
        comm->SetRThreshold(1);
        comm->OnReceiveData = [this](toolkit::Object*) { comm->readNewInput(); };
    }
};

TEST_F(CommLinkLoss, AGoneDeviceIsALostLinkWhicheverCallFindsIt) {
    struct Case {
        Gone reason;
        // Names the device call that is to meet the missing device; nullopt singles out none.
        std::optional<Op> foundBy;
        bool dataQueued; // a read, not only the status query, gets to meet it
        LinkLoss loss;
    };
    for (const Case& c : {Case{Gone::HungUp, Op::ClearError, false, LinkLoss::HungUp},
                          Case{Gone::Removed, Op::ClearError, false, LinkLoss::Removed},
                          Case{Gone::HungUp, Op::Read, true, LinkLoss::HungUp},
                          Case{Gone::Removed, Op::ModemStatus, false, LinkLoss::Removed},
                          Case{Gone::HungUp, std::nullopt, false, LinkLoss::HungUp}}) {
        // Packs the case into one number for the failure message: reason times 100 plus the
        // operation, or minus 1 when no operation is named.
        SCOPED_TRACE(static_cast<int>(c.reason) * 100 + (c.foundBy ? int(*c.foundBy) : -1));
        raised = 0;
        // The rounds share com1, so the device lost in the previous round is brought back before
        // reopening.
        com1.goAway(Gone::No);
        com1.modemBits = serial::MS_CTS_ON;
        openQuietly();
        platform.advance(30);
        com1.goAway(c.reason, c.foundBy);
        if (c.dataQueued)
            com1.queueInput("x");
        platform.advance(10);
        EXPECT_EQ(raised, 1);
        EXPECT_EQ(comm->linkLoss(), c.loss);
        EXPECT_FALSE(comm->PortOpen());
        EXPECT_FALSE(com1.isOpen);
        // Ten more periods show that the loss is not raised again.
        platform.advance(100);
        EXPECT_EQ(raised, 1);
        // No "not opened" message from the rest of the tick, nor from any later one.
        EXPECT_TRUE(failures().empty());
    }
}

TEST_F(CommLinkLoss, LinesThatFallAreALostLinkLinesNeverHeldAreNot) {
    com1.modemBits = 0; // three wires: no modem line ever held
    openQuietly();
    com1.queueInput("data");
    platform.advance(100);
    EXPECT_EQ(raised, 0);
    EXPECT_TRUE(comm->PortOpen());

    com1.modemBits = serial::MS_DSR_ON;
    platform.advance(10);
    // Swapping DSR for RING leaves one line held. Only the step from some line to none is a drop.
    com1.modemBits = serial::MS_RING_ON; // another line: still held
    platform.advance(10);
    EXPECT_EQ(raised, 0);
    com1.modemBits = 0;
    platform.advance(10);
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(comm->linkLoss(), LinkLoss::LinesDropped);
    EXPECT_FALSE(comm->PortOpen());

    // The next opening starts afresh, though the masks survive closing.
    comm->SetPortOpen(true);
    // The lines are still all off here, but none has been held since this opening, so the ticks
    // below find no loss.
    EXPECT_EQ(comm->linkLoss(), LinkLoss::None);
    platform.advance(100);
    EXPECT_EQ(raised, 1);
    EXPECT_TRUE(comm->PortOpen());
}

TEST_F(CommLinkLoss, WritesRefusedForSecondsAreALostLink) {
    com1.modemBits = serial::MS_CTS_ON;
    openQuietly();
    com1.failing.insert(Op::Write);
    EXPECT_FALSE(comm->OutputByte({'A', 'T', '\r'}));
    // The two refusals are 2900 ms apart, which is too short to count as a loss.
    platform.advance(2900);
    EXPECT_FALSE(comm->OutputByte({'A', 'T', '\r'}));
    platform.advance(10);
    EXPECT_EQ(raised, 0);
    // A write that goes through starts the count again.
    com1.failing.erase(Op::Write);
    EXPECT_TRUE(comm->OutputByte({'A', 'T', '\r'}));
    com1.failing.insert(Op::Write);
    EXPECT_FALSE(comm->OutputString("AT\r"));
    platform.advance(2990);
    EXPECT_FALSE(comm->OutputByte({'A', 'T', '\r'}));
    // 3000 ms have now passed since the first refusal, but the latest one came at 2990. Time alone
    // is not enough: it takes the refusal at 3000, two lines down, to make the loss.
    platform.advance(10);
    EXPECT_EQ(raised, 0);
    EXPECT_FALSE(comm->OutputByte({'A', 'T', '\r'}));
    EXPECT_EQ(raised, 0) << "raised from a polling tick, not inside the write";
    platform.advance(10);
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(comm->linkLoss(), LinkLoss::WritesRefused);
    EXPECT_FALSE(comm->PortOpen());
}

TEST_F(CommLinkLoss, NewInputIsOnlyWhatWasReadNow) {
    // Removes the fixture's reading handler, so the reads are only those made here.
    comm->OnReceiveData = nullptr;
    openQuietly();
    com1.queueInput("+CKEV: 1");
    EXPECT_EQ(comm->readNewInput(), "+CKEV: 1");
    EXPECT_EQ(comm->readNewInput(), "");
    EXPECT_EQ(comm->ReadInputData(), "+CKEV: 1") << "Input still gives the last text again";
    com1.queueInput(",1\r\n");
    com1.failing.insert(Op::Read);
    // A failed read gives an empty string here, where ReadInputData would repeat the previous
    // text.
    EXPECT_EQ(comm->readNewInput(), "");
    comm->SetPortOpen(false);
    // On a closed port this is silent too: no NotOpened is reported.
    EXPECT_EQ(comm->readNewInput(), "");
    EXPECT_TRUE(failures().empty());
}

} // namespace
