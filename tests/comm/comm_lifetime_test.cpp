/*
 * Drives a TComm against a fake that records each device call, and pins what opening, configuring
 * and closing ask of the device. A test puts the fake into some state, calls setters or
 * SetPortOpen, then compares the recorded operations, the settings the device holds and the
 * component's getters. Values set while closed are only stored and reach the device at the next
 * open; changes made while open are written at once. The log accumulates, so a test interested in
 * later calls clears it first or opens through openQuietly. Polling ticks run only when a test
 * advances the platform's clock.
 */
#include "comm_fixture.h"

#include <functional>

using namespace comm;
using serial::LineSettings;
using serial::fake::Op;

namespace {

using CommLifetime = CommFixture;

// The getters answer from stored defaults while closed. Advancing 100 ms, ten polling periods,
// shows that no tick reaches the device before an open.
TEST_F(CommLifetime, ConstructionMakesNoDeviceCallAndDoesNotPoll) {
    EXPECT_EQ(comm->CommPort(), pnCOM1);
    EXPECT_EQ(comm->BaudRate(), 9600);
    EXPECT_EQ(comm->GetHwHandShaking(), hhNone);
    EXPECT_EQ(comm->GetSwHandShaking(), shNone);
    EXPECT_EQ(comm->DataBits(), DB8);
    EXPECT_EQ(comm->Parity(), None);
    EXPECT_EQ(comm->StopBits(), SB1);
    EXPECT_EQ(comm->InputLen(), 0);
    EXPECT_EQ(comm->RThreshold(), 0);
    EXPECT_FALSE(comm->PortOpen());
    EXPECT_FALSE(comm->GetDTRStatus());
    EXPECT_FALSE(comm->GetRTSStatus());
    EXPECT_EQ(comm->LastOpenFailure(), nullptr);
    platform.advance(100);
    EXPECT_TRUE(ports.calls().empty());
}

TEST_F(CommLifetime, OpeningSequence) {
    // CTS alone gives the event mask 8, which is read further down before any time has passed.
    com1.modemBits = serial::MS_CTS_ON;
    comm->SetPortOpen(true);

    // GetState has to come before SetState, because the write is the block just read with the
    // component's own members changed. The two Escape calls set DTR and then RTS, and ModemStatus
    // closes the sequence.
    EXPECT_EQ(ops(), (std::vector<Op>{Op::Open, Op::SetupQueues, Op::Purge, Op::GetState,
                                      Op::SetState, Op::Escape, Op::Escape, Op::ModemStatus}));
    const auto& calls = ports.calls();
    EXPECT_EQ(calls[0].port, "COM1");
    EXPECT_EQ(calls[1].arg, 4096u);
    EXPECT_EQ(calls[1].arg2, 4096u);
    EXPECT_EQ(calls[2].arg, 0x0Fu);
    // Indexes 5 and 6 are the two Escape calls in the list above: DTR is raised, and RTS is
    // lowered because its stored level is off.
    EXPECT_EQ(calls[5].arg, serial::SETDTR);
    EXPECT_EQ(calls[6].arg, serial::CLRRTS);
    EXPECT_TRUE(com1.dtr);
    EXPECT_FALSE(com1.rts);
    EXPECT_TRUE(comm->GetDTRStatus());
    EXPECT_FALSE(comm->GetRTSStatus());
    EXPECT_TRUE(comm->PortOpen());
    // The lines are known before the first tick.
    EXPECT_EQ(comm->ReadCommEvent(), 8u);

    // Polling runs every 10 ms from now on.
    ports.clearCalls();
    platform.advance(30);
    // 30 ms at 10 ms a tick makes three ticks, each with one ClearError call.
    EXPECT_EQ(ports.callsOf(Op::ClearError).size(), 3u);
}

TEST_F(CommLifetime, PortNumberGivesTheDeviceName) {
    // COM9 and COM10 lie on either side of the step from one digit to two.
    const std::vector<std::pair<TComPortNumber, std::string>> cases = {
        {pnCOM1, "COM1"}, {pnCOM9, "COM9"}, {pnCOM10, "COM10"}, {pnCOM16, "COM16"}};
    for (const auto& [number, name] : cases) {
        comm->SetCommPort(number);
        comm->SetPortOpen(true);
        // The close is needed in each round: a port number set while open takes effect only at the
        // next open, and opening an open port is refused.
        comm->SetPortOpen(false);
        // The log is not cleared between rounds, so the last Open is the one that belongs to this
        // number.
        EXPECT_EQ(ports.callsOf(Op::Open).back().port, name);
    }
}

// Compares the whole block written, not single members. The expectation starts as a copy of
// `device` and takes only the listed changes, so a member altered by mistake fails as surely as
// one forgotten. XonLim, XoffChar, fDtrControl and EvtChar appear in no expectation and must come
// through as read.
TEST_F(CommLifetime, LineSettingsWrittenOnOpen) {
    // A device that comes up with everything on, and members the component must not touch.
    LineSettings device;
    device.fParity = true;
    device.fOutxCtsFlow = true;
    device.fOutX = true;
    device.fInX = true;
    device.fRtsControl = serial::RTS_CONTROL_HANDSHAKE;
    device.fBinary = false;
    device.XonLim = 123;
    device.XoffChar = 0x7f;
    device.fDtrControl = 2;
    device.EvtChar = 'x';

    struct Case {
        const char* what;
        std::function<void(TComm&)> set;
        std::function<void(LineSettings&)> expect; // changes to `device` the write must show
    };
    const std::vector<Case> cases = {
        {"defaults: 9600 8N1, no handshaking at all", [](TComm&) {},
         [](LineSettings& s) {
             s.BaudRate = 9600;
             s.fBinary = true;
             s.Parity = serial::NOPARITY; // fParity stays as read
             s.fRtsControl = serial::RTS_CONTROL_DISABLE;
             s.fOutxCtsFlow = false;
             s.fOutX = s.fInX = false;
             s.ByteSize = 8;
             s.StopBits = serial::ONESTOPBIT;
         }},
        {"even parity, 5 bits, 1.5 stop bits, RTS on, XON/XOFF",
         [](TComm& c) {
             c.SetParity(Even);
             c.SetDataBits(DB5);
             c.SetStopBits(SB1_5);
             c.SetHwHandShaking(hhNoneRTSON);
             c.SetSwHandShaking(shXonXoff);
             c.SetBaudRate(115200);
         },
         [](LineSettings& s) {
             s.BaudRate = 115200;
             s.fBinary = true;
             s.Parity = serial::EVENPARITY;
             // With a parity other than None the write turns fParity off, although the device came
             // up with it on; with None it is left as read.
             s.fParity = false;
             s.fRtsControl = serial::RTS_CONTROL_ENABLE;
             s.fOutxCtsFlow = false;
             s.fOutX = s.fInX = true;
             s.ByteSize = 5;
             s.StopBits = serial::ONE5STOPBITS;
         }},
        {"RTS/CTS, space parity, 7 bits, 2 stop bits",
         [](TComm& c) {
             c.SetHwHandShaking(hhRTSCTS);
             c.SetParity(Space);
             c.SetDataBits(DB7);
             c.SetStopBits(SB2);
         },
         [](LineSettings& s) {
             // BaudRate is not listed, so this case holds only while a fresh LineSettings already
             // carries the component's default of 9600.
             s.fBinary = true;
             s.Parity = serial::SPACEPARITY;
             s.fParity = false;
             s.fRtsControl = serial::RTS_CONTROL_HANDSHAKE;
             s.fOutxCtsFlow = true;
             s.fOutX = s.fInX = false;
             s.ByteSize = 7;
             s.StopBits = serial::TWOSTOPBITS;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh set of ports for each case keeps the log to this case alone, which the empty
        // check and the single SetState below depend on.
        serial::fake::FakePorts local;
        auto* component = app.Create<TComm>(local);
        // Must be in place before the open, since that is when the component reads the block it
        // then modifies.
        local.port("COM1").settings = device;
        c.set(*component);
        EXPECT_TRUE(local.calls().empty()) << "setters with no device only store";
        component->SetPortOpen(true);
        const auto writes = local.callsOf(Op::SetState);
        ASSERT_EQ(writes.size(), 1u);
        LineSettings expected = device;
        c.expect(expected);
        EXPECT_EQ(writes[0].settings, expected);
        component->SetPortOpen(false);
    }
}

// A setter given the value already held makes no device call; a new value costs one read and one
// write. SetBaudRate(9600) on a new component is silent, while SetBaudRate(19200) gives GetState
// and then SetState.
TEST_F(CommLifetime, SettersApplyAtOnceOnlyWhenTheValueChangesAndADeviceIsHeld) {
    struct Case {
        const char* what;
        std::function<void(TComm&)> same;
        std::function<void(TComm&)> changed;
        std::function<bool(const LineSettings&)> written;
    };
    const std::vector<Case> cases = {
        {"BaudRate", [](TComm& c) { c.SetBaudRate(9600); }, [](TComm& c) { c.SetBaudRate(19200); },
         [](const LineSettings& s) { return s.BaudRate == 19200; }},
        {"HwHandShaking", [](TComm& c) { c.SetHwHandShaking(hhNone); },
         [](TComm& c) { c.SetHwHandShaking(hhRTSCTS); },
         [](const LineSettings& s) { return s.fRtsControl == 2 && s.fOutxCtsFlow; }},
        {"SwHandShaking", [](TComm& c) { c.SetSwHandShaking(shNone); },
         [](TComm& c) { c.SetSwHandShaking(shXonXoff); },
         [](const LineSettings& s) { return s.fOutX && s.fInX; }},
        {"DataBits", [](TComm& c) { c.SetDataBits(DB8); }, [](TComm& c) { c.SetDataBits(DB6); },
         [](const LineSettings& s) { return s.ByteSize == 6; }},
        {"Parity", [](TComm& c) { c.SetParity(None); }, [](TComm& c) { c.SetParity(Odd); },
         [](const LineSettings& s) { return s.Parity == serial::ODDPARITY && !s.fParity; }},
        {"StopBits", [](TComm& c) { c.SetStopBits(SB1); }, [](TComm& c) { c.SetStopBits(SB2); },
         [](const LineSettings& s) { return s.StopBits == serial::TWOSTOPBITS; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        serial::fake::FakePorts local;
        auto* component = app.Create<TComm>(local);
        component->SetPortOpen(true);
        // Drops the calls made by the opening, so that indexes 0 and 1 below belong to the setter.
        local.clearCalls();

        c.same(*component);
        EXPECT_TRUE(local.calls().empty());

        c.changed(*component);
        ASSERT_EQ(local.calls().size(), 2u);
        EXPECT_EQ(local.calls()[0].op, Op::GetState);
        EXPECT_EQ(local.calls()[1].op, Op::SetState);
        EXPECT_TRUE(c.written(local.calls()[1].settings));
        // The line before checks what was asked of the device, this one what the device holds
        // afterwards.
        EXPECT_TRUE(c.written(local.port("COM1").settings));
        // The component belongs to app and outlives `local`, so it has to let go of its device
        // before the round ends.
        component->SetPortOpen(false);
    }
}

TEST_F(CommLifetime, BaudRateSetWhileClosedIsWrittenAtTheNextOpen) {
    comm->SetBaudRate(4800);
    EXPECT_TRUE(ports.calls().empty());
    comm->SetPortOpen(true);
    EXPECT_EQ(com1.settings.BaudRate, 4800u);
}

// A write starts from the settings read back, so a flag set earlier stays set unless it is cleared
// explicitly. Without that, output would still wait for CTS after handshaking was switched off.
TEST_F(CommLifetime, LeavingRtsCtsClearsCtsFlowControl) {
    comm->SetHwHandShaking(hhRTSCTS);
    openQuietly();
    // Proves the flag was on, so that finding it off below means a change.
    ASSERT_TRUE(com1.settings.fOutxCtsFlow);
    comm->SetHwHandShaking(hhNone);
    EXPECT_EQ(com1.settings.fRtsControl, serial::RTS_CONTROL_DISABLE);
    EXPECT_FALSE(com1.settings.fOutxCtsFlow);
}

// With no block read there is nothing to modify, so nothing is written. The failure does not undo
// the opening: the port is open with whatever settings the device had.
TEST_F(CommLifetime, UnreadableLineSettingsAreNotWritten) {
    com1.failing.insert(Op::GetState);
    comm->SetPortOpen(true);
    EXPECT_TRUE(ports.callsOf(Op::SetState).empty());
    EXPECT_TRUE(comm->PortOpen());
}

// The new number is only stored. COM1 stays open until the close, and the reopen then goes to
// COM3.
TEST_F(CommLifetime, ChangingThePortWhileOpenKeepsTheDeviceInUse) {
    openQuietly();
    comm->SetCommPort(pnCOM3);
    EXPECT_TRUE(ports.calls().empty());
    EXPECT_TRUE(com1.isOpen);
    comm->SetPortOpen(false);
    comm->SetPortOpen(true);
    EXPECT_EQ(ports.callsOf(Op::Open).back().port, "COM3");
}

TEST_F(CommLifetime, DtrAndRts) {
    comm->SetRTSStatus(true);
    comm->SetDTRStatus(false);
    EXPECT_TRUE(ports.calls().empty());
    EXPECT_TRUE(comm->GetRTSStatus());

    comm->SetPortOpen(true);
    EXPECT_TRUE(com1.dtr) << "opening always raises DTR";
    EXPECT_TRUE(com1.rts) << "the stored RTS level takes effect";
    EXPECT_TRUE(comm->GetDTRStatus());

    comm->SetDTRStatus(false);
    comm->SetRTSStatus(false);
    const auto escapes = ports.callsOf(Op::Escape);
    // The log also holds the two Escape calls of the opening, so the setters' calls are taken from
    // the end. The guard keeps size() - 2 from wrapping below zero.
    ASSERT_GE(escapes.size(), 2u);
    EXPECT_EQ(escapes[escapes.size() - 2].arg, serial::CLRDTR);
    EXPECT_EQ(escapes.back().arg, serial::CLRRTS);
    EXPECT_FALSE(com1.dtr);
    EXPECT_FALSE(com1.rts);

    // Levels survive a close; DTR is raised again by the next open.
    comm->SetPortOpen(false);
    comm->SetPortOpen(true);
    EXPECT_TRUE(com1.dtr);
    EXPECT_FALSE(com1.rts);
}

// A repeated open reports AlreadyOpened once per call and leaves the device and the timer alone.
TEST_F(CommLifetime, OpeningAnOpenPortSaysSoAndKeepsPolling) {
    com1.modemBits = serial::MS_CTS_ON;
    std::vector<std::uint32_t> masks;
    comm->OnModemStateChange = [&](toolkit::Object*, std::uint32_t mask) { masks.push_back(mask); };
    openQuietly();
    comm->SetPortOpen(true);
    comm->SetPortOpen(true);
    EXPECT_EQ(failures(), (std::vector<comm::Failure>{AlreadyOpened, AlreadyOpened}));
    EXPECT_TRUE(platform.messageBoxes().empty());
    EXPECT_TRUE(comm->PortOpen());
    EXPECT_TRUE(com1.isOpen);
    EXPECT_TRUE(ports.callsOf(Op::Open).empty()) << "no second open";
    // A modem change is still seen.
    platform.advance(10);
    // CTS counts 8 and DSR 16, so the mask goes from 8 in the first tick to 24 in the second.
    com1.modemBits = serial::MS_CTS_ON | serial::MS_DSR_ON;
    platform.advance(10);
    ASSERT_FALSE(masks.empty());
    EXPECT_EQ(masks.front(), 8u);
    EXPECT_EQ(masks.back(), 24u);
}

TEST_F(CommLifetime, ClosingTwice) {
    openQuietly();
    comm->SetPortOpen(false);
    EXPECT_EQ(ops(), (std::vector<Op>{Op::Close}));
    EXPECT_FALSE(comm->PortOpen());
    EXPECT_FALSE(com1.isOpen);

    ports.clearCalls();
    comm->SetPortOpen(false);
    // CloseComm called directly must be as harmless on a closed port as SetPortOpen(false).
    comm->CloseComm();
    // Five periods without a call show that closing also stopped the polling.
    platform.advance(50);
    EXPECT_TRUE(ports.calls().empty());
    EXPECT_TRUE(failures().empty());
}

TEST_F(CommLifetime, AnUnopenablePortStaysClosedAndKeepsTheReason) {
    com1.openFailure = serial::OpenFailure{serial::OpenFailure::Kind::PermissionDenied,
                                           "/dev/ttyS0", "Permission denied"};
    comm->SetPortOpen(true);

    EXPECT_FALSE(comm->PortOpen());
    ASSERT_NE(comm->LastOpenFailure(), nullptr);
    EXPECT_EQ(comm->LastOpenFailure()->kind, serial::OpenFailure::Kind::PermissionDenied);
    EXPECT_EQ(comm->LastOpenFailure()->device, "/dev/ttyS0");
    EXPECT_EQ(comm->LastOpenFailure()->reason, "Permission denied");
    // A refused open ends the sequence at once: no queue setup, purge or settings follow.
    EXPECT_EQ(ops(), (std::vector<Op>{Op::Open}));

    platform.advance(100);
    EXPECT_EQ(ops(), (std::vector<Op>{Op::Open})) << "nothing to poll";
    // Writes tell the user instead of vanishing.
    EXPECT_FALSE(comm->OutputString("AT"));
    EXPECT_EQ(failures(), (std::vector<comm::Failure>{NotOpened}));

    // The next successful open forgets the failure.
    com1.openFailure.reset();
    comm->SetPortOpen(true);
    EXPECT_TRUE(comm->PortOpen());
    EXPECT_EQ(comm->LastOpenFailure(), nullptr);
}

TEST_F(CommLifetime, APortInUseCannotBeOpenedASecondTime) {
    openQuietly();
    // Has to share `ports` with the fixture's component; on a set of its own, COM1 would be free.
    auto* other = app.Create<TComm>(ports);
    other->SetPortOpen(true);
    EXPECT_FALSE(other->PortOpen());
    ASSERT_NE(other->LastOpenFailure(), nullptr);
    EXPECT_EQ(other->LastOpenFailure()->kind, serial::OpenFailure::Kind::Busy);
    EXPECT_TRUE(comm->PortOpen());
}

TEST_F(CommLifetime, DestroyingAnOpenComponentClosesItsDevice) {
    // Declared outside the block so that the log can still be read after the application has
    // destroyed the component.
    serial::fake::FakePorts local;
    {
        toolkit::Application scoped{platform};
        auto* component = scoped.Create<TComm>(local);
        component->SetPortOpen(true);
        local.clearCalls();
    }
    ASSERT_EQ(local.calls().size(), 1u);
    EXPECT_EQ(local.calls()[0].op, Op::Close);
    EXPECT_FALSE(local.port("COM1").isOpen);
}

TEST_F(CommLifetime, StateThatSurvivesCloseAndReopen) {
    com1.modemBits = serial::MS_CTS_ON | serial::MS_DSR_ON;
    comm->SetBaudRate(19200);
    comm->SetPortOpen(true);
    // Queued after the open, because the opening purge would discard it.
    com1.queueInput("hello");
    EXPECT_EQ(comm->ReadInputData(), "hello");
    comm->SetPortOpen(false);

    // 24 is CTS 8 plus DSR 16, kept from the opening although the device is now closed.
    EXPECT_EQ(comm->ReadCommEvent(), 24u);
    EXPECT_TRUE(comm->ReadCTSHolding());
    EXPECT_EQ(comm->ReadInputByte(), (toolkit::ByteArray{'h', 'e', 'l', 'l', 'o'}));

    com1.modemBits = 0;
    comm->SetPortOpen(true);
    EXPECT_EQ(comm->BaudRate(), 19200);
    EXPECT_EQ(com1.settings.BaudRate, 19200u);
    // Nothing is queued after the reopen, so this is the text from before the close.
    EXPECT_EQ(comm->ReadInputData(), "hello");
    // The opening reads the modem lines itself, so the old mask of 24 is replaced without waiting
    // for a tick.
    EXPECT_EQ(comm->ReadCommEvent(), 0u);
}

} // namespace
