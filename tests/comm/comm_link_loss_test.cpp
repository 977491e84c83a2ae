#include "comm_fixture.h"

#include <optional>
#include <vector>

using namespace comm;
using serial::Gone;
using serial::fake::Op;

namespace {

struct CommLinkLoss : CommFixture, comm::PortListener {
    int raised = 0;

    void SetUp() override {
        CommFixture::SetUp();
        comm->SetListener(this);
        comm->SetRThreshold(1);
        comm->OnReceiveData = [this](toolkit::Object*) { comm->ReadInputData(); };
    }
    // As the phone's session does, through the main window: the loss closes the port.
    void linkLost(LinkLoss) override {
        ++raised;
        comm->SetPortOpen(false);
    }
    void received(std::string_view) override {}
    void discarded() override {}
    void polled() override {}
};

TEST_F(CommLinkLoss, AGoneDeviceIsALostLinkWhicheverCallFindsIt) {
    struct Case {
        Gone reason;
        std::optional<Op> foundBy;
        bool dataQueued; // a read, not only the status query, gets to meet it
        LinkLoss loss;
    };
    for (const Case& c : {Case{Gone::HungUp, Op::ClearError, false, LinkLoss::HungUp},
                          Case{Gone::Removed, Op::ClearError, false, LinkLoss::Removed},
                          Case{Gone::HungUp, Op::Read, true, LinkLoss::HungUp},
                          Case{Gone::Removed, Op::ModemStatus, false, LinkLoss::Removed},
                          Case{Gone::HungUp, std::nullopt, false, LinkLoss::HungUp}}) {
        SCOPED_TRACE(static_cast<int>(c.reason) * 100 + (c.foundBy ? int(*c.foundBy) : -1));
        raised = 0;
        com1.goAway(Gone::No);
        com1.modemBits = serial::ModemCtsOn;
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

    com1.modemBits = serial::ModemDsrOn;
    platform.advance(10);
    com1.modemBits = serial::ModemRingOn; // another line: still held
    platform.advance(10);
    EXPECT_EQ(raised, 0);
    com1.modemBits = 0;
    platform.advance(10);
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(comm->linkLoss(), LinkLoss::LinesDropped);
    EXPECT_FALSE(comm->PortOpen());

    // The next opening starts afresh, though the masks survive closing.
    comm->SetPortOpen(true);
    EXPECT_EQ(comm->linkLoss(), LinkLoss::None);
    platform.advance(100);
    EXPECT_EQ(raised, 1);
    EXPECT_TRUE(comm->PortOpen());
}

// Writes that wait for room are tried again on every poll; the refusal is judged there.
TEST_F(CommLinkLoss, WritesRefusedForSecondsAreALostLink) {
    com1.modemBits = serial::ModemCtsOn;
    openQuietly();
    com1.failing.insert(Op::Write);
    EXPECT_FALSE(comm->OutputByte({'A', 'T', '\r'}));
    platform.advance(2900);
    EXPECT_EQ(raised, 0);
    // A write that goes through starts the count again.
    com1.failing.erase(Op::Write);
    platform.advance(10);
    EXPECT_EQ(com1.writtenText(), "AT\r");
    com1.failing.insert(Op::Write);
    const std::int64_t since = platform.now();
    EXPECT_FALSE(comm->OutputString("AT\r"));
    platform.advance(2985);
    EXPECT_EQ(raised, 0);
    // Past the limit with no poll run yet: the write notes the loss, a tick tells it.
    platform.pass(since + TComm::WriteRefusalLimitMs - platform.now());
    EXPECT_FALSE(comm->OutputByte({'A', 'T', '\r'}));
    EXPECT_EQ(raised, 0) << "told from a polling tick, not inside the write";
    platform.advance(10);
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(comm->linkLoss(), LinkLoss::WritesRefused);
    EXPECT_FALSE(comm->PortOpen());
}

} // namespace
