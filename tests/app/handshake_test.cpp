/*
 * Follows the main window from picking a port, through the timed handshake, to the start of
 * driving. connect() picks a port, clicks the button and returns the fake phone; the tests then
 * advance the platform's clock and compare the bytes the phone received with the controls and
 * timers that are on. The ports also record each device call, which shows when a port was opened
 * and when nothing was touched.
 */
#include "main_window_fixture.h"

using serial::fake::Op;

namespace {

using Handshake = MainWindowFixture;

// The handshake lines in the order they are sent. Each ends in a bare carriage return, and they
// are compared byte for byte.
const std::string eam = "AT*EAM=\"Ruvelta\"\r";
const std::string eaid = "AT*EAID=1,2,\"Bluetooth Car Speed=3\",100\r";
const std::string cmer = "AT+CMER=3,2,0,0,0\r";

TEST_F(Handshake, GoWithNothingSelectedOnlyAsksForAPort) {
    platform.click(*form->btnConnect);
    EXPECT_EQ(platform.messageTexts(), (std::vector<std::string>{"Choose a port first."}));
    EXPECT_EQ(platform.messageBoxes()[0].kind, toolkit::MessageKind::Warning);
    EXPECT_TRUE(form->ComboPort->Visible());
    EXPECT_TRUE(form->btnConnect->Visible());
    EXPECT_TRUE(form->btnConnect->Enabled());
    EXPECT_FALSE(form->Label1->Visible());
    EXPECT_FALSE(form->TimerInit->Enabled());
    // No device call is recorded, so the warning comes before a port is touched.
    EXPECT_TRUE(ports.calls().empty());
}

TEST_F(Handshake, TheChosenPortIsOpenedNotTheDesignsOne) {
    connect(2);
    const auto opens = ports.callsOf(Op::Open);
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].port, "COM3");
    EXPECT_TRUE(form->Comm1->PortOpen());
    EXPECT_FALSE(form->ComboPort->Visible());
    EXPECT_FALSE(form->btnConnect->Visible());
    EXPECT_TRUE(form->Label1->Visible());
}

TEST_F(Handshake, SendsExactlyThreeLinesOnTheFourthFifthAndSeventhTick) {
    serial::fake::FakePort& phone = connect(0);
    // The ticks are 500 ms apart, so the fourth, fifth and seventh fall at 2000, 2500 and 3500 ms.
    // Each is checked one millisecond before and on time, so a line sent early or late fails; the
    // entry at 10000 shows that nothing follows.
    const std::vector<std::pair<int, std::string>> timeline{
        {1999, ""},
        {2000, eam},
        {2499, eam},
        {2500, eam + eaid},
        {3499, eam + eaid},
        {3500, eam + eaid + cmer},
        {10000, eam + eaid + cmer},
    };
    const auto start = platform.now();
    for (const auto& [at, written] : timeline) {
        platform.advanceTo(start + at);
        EXPECT_EQ(phone.writtenText(), written) << "at " << at << " ms";
        if (at == 3499) {
            EXPECT_FALSE(form->TimerCar->Enabled());
            EXPECT_TRUE(form->ComboPort->Visible() || form->Label1->Visible());
        }
    }
    // One device write per byte.
    EXPECT_EQ(ports.callsOf(Op::Write).size(), (eam + eaid + cmer).size());
}

TEST_F(Handshake, TheSeventhTickStartsDrivingAndHidesTheSelectorForGood) {
    connect(0);
    platform.advance(3500);
    EXPECT_TRUE(form->TimerCar->Enabled());
    EXPECT_TRUE(form->TimerLight->Enabled());
    EXPECT_FALSE(form->TimerInit->Enabled());
    EXPECT_FALSE(form->ComboPort->Visible());
    EXPECT_FALSE(form->btnConnect->Visible());
    EXPECT_FALSE(form->Label1->Visible());
    EXPECT_EQ(form->TimerCar->Interval(), 20u);
    EXPECT_EQ(form->car->InitTicks, 7);
}

TEST_F(Handshake, TheBubbleIsGoneAtTheFirstFrameOfDriving) {
    connect(0);
    platform.advance(3500);
    // The seventh tick only starts TimerCar; the canvas is redrawn one 20 ms interval later. Until
    // then it must differ from a car drawn alone at 512, 384 and angle 270, and afterwards match
    // it in each pixel.
    EXPECT_NE(form->Image1->GetCanvas().Pixels(), expectedFrame(512, 384, 270, true).Pixels());
    platform.advance(20);
    EXPECT_EQ(form->Image1->GetCanvas().Pixels(), expectedFrame(512, 384, 270, true).Pixels());
}

TEST_F(Handshake, AnUnopenablePortIsExplainedAndTheSelectorStaysUsable) {
    struct Case {
        serial::OpenFailure::Kind kind;
        std::string words;
    };
    for (const Case& c : {Case{serial::OpenFailure::Kind::NoSuchDevice, "no such device"},
                          Case{serial::OpenFailure::Kind::PermissionDenied, "permission denied"},
                          Case{serial::OpenFailure::Kind::Busy, "Another program"}}) {
        serial::fake::FakePort& com2 = ports.port("COM2");
        com2.openFailure = serial::OpenFailure{c.kind, "/dev/ttyS1", "system words"};
        com2.openFailure->advice = {serial::Advice::Kind::AskFuser, "/dev/ttyS1"};
        com2.failing.insert(Op::Open);
        // The three failures run on one window and their boxes pile up, so counting from here
        // shows that each attempt adds exactly one.
        const std::size_t before = platform.messageBoxes().size();
        connect(1);
        ASSERT_EQ(platform.messageBoxes().size(), before + 1);
        const std::string& text = platform.messageBoxes().back().text;
        EXPECT_EQ(platform.messageBoxes().back().kind, toolkit::MessageKind::Error);
        EXPECT_NE(text.find("COM2"), std::string::npos) << text;
        EXPECT_NE(text.find("/dev/ttyS1"), std::string::npos) << text;
        EXPECT_NE(text.find(c.words), std::string::npos) << text;
        EXPECT_NE(text.find("sudo fuser -v /dev/ttyS1 names it."), std::string::npos) << text;
        EXPECT_FALSE(form->Comm1->PortOpen());
        EXPECT_TRUE(form->ComboPort->Visible());
        EXPECT_TRUE(form->btnConnect->Visible());
        EXPECT_TRUE(form->btnConnect->Enabled());
        EXPECT_FALSE(form->Label1->Visible());
        EXPECT_FALSE(form->TimerInit->Enabled());
    }
    // Another port can be picked and works.
    serial::fake::FakePort& com1 = connect(0);
    platform.advance(3500);
    EXPECT_EQ(com1.writtenText(), eam + eaid + cmer);
}

} // namespace
