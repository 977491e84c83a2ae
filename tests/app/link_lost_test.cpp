#include "main_window_fixture.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

using serial::Gone;
using serial::fake::Op;

namespace {

const std::string handshake = "AT*EAM=\"Ruvelta\"\rAT*EAID=1,2,\"Bluetooth Car Speed=3\",100\r"
                              "AT+CMER=3,2,0,0,0\r";

struct LinkLost : MainWindowFixture {
    serial::fake::FakePort* phone = nullptr;

    // The phone answers the handshake and holds '1': the car drives up the screen.
    void driveWithOneHeld() {
        phone = &drive();
        phone->queueInput("\r\nOK\r\n");
        platform.advance(10);
        phone->queueInput(report("1", true));
        platform.advance(100);
        ASSERT_LT(form->car->CarY, 384);
    }

    void expectSelectorBack() {
        EXPECT_FALSE(form->Comm1->PortOpen());
        EXPECT_FALSE(phone->isOpen);
        EXPECT_TRUE(form->ComboPort->Visible());
        EXPECT_TRUE(form->btnConnect->Visible());
        EXPECT_TRUE(form->btnConnect->Enabled());
        EXPECT_FALSE(form->Label1->Visible());
        EXPECT_FALSE(form->TimerInit->Enabled());
        EXPECT_FALSE(form->TimerCar->Enabled());
        EXPECT_EQ(form->ActiveControl(), form->ComboPort);
    }

    // A second "Go !!" on the phone, which is back: the whole handshake, then driving.
    void reconnectAndDrive() {
        phone->goAway(Gone::No);
        phone->failing.clear();
        phone->written.clear();
        phone->input.clear();
        platform.click(*form->btnConnect);
        EXPECT_TRUE(form->Comm1->PortOpen());
        platform.advance(3500);
        EXPECT_EQ(phone->writtenText(), handshake);
        EXPECT_TRUE(form->TimerCar->Enabled());
        const int y = form->car->CarY;
        phone->queueInput("\r\nOK\r\n" + report("1", true));
        platform.advance(100);
        EXPECT_LT(form->car->CarY, y);
        EXPECT_TRUE(form->Comm1->PortOpen());
    }
};

TEST_F(LinkLost, EachCauseStopsTheCarTellsOnceAndGivesTheSelectorBack) {
    struct Case {
        const char* name;
        std::function<void(LinkLost&)> cause;
        std::string words;
    };
    const std::vector<Case> cases = {
        {"gone on read",
         [](LinkLost& t) {
             t.phone->goAway(Gone::HungUp, Op::Read);
             t.phone->queueInput("\r\n+CKEV: 1,0");
         },
         "hung up"},
        {"gone on the modem query",
         [](LinkLost& t) { t.phone->goAway(Gone::Removed, Op::ModemStatus); }, "removed"},
        {"lines falling", [](LinkLost& t) { t.phone->modemBits = 0; }, "dropped the line"},
        {"writes refused",
         [](LinkLost& t) {
             t.phone->failing.insert(Op::Write);
             // Speed keys tapped while the phone takes nothing, for three seconds.
             for (int i = 0; i < 3; ++i) {
                 t.phone->queueInput(t.report("*", true) + t.report("*", false));
                 t.platform.advance(1500);
             }
             t.phone->queueInput(t.report("#", true));
         },
         "stopped answering"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        driveWithOneHeld();
        const std::size_t boxes = platform.messageBoxes().size();
        c.cause(*this);
        // Noticed at the next poll; the car stops at once.
        platform.advance(10);
        const int x = form->car->CarX;
        const int y = form->car->CarY;
        EXPECT_EQ(form->car->Direction, 0);
        EXPECT_EQ(form->car->TurnRate, 0);
        platform.advance(3000);
        EXPECT_EQ(form->car->CarX, x);
        EXPECT_EQ(form->car->CarY, y);
        ASSERT_EQ(platform.messageBoxes().size(), boxes + 1);
        const std::string& text = platform.messageBoxes().back().text;
        EXPECT_NE(text.find("COM1"), std::string::npos) << text;
        EXPECT_NE(text.find(c.words), std::string::npos) << text;
        EXPECT_NE(text.find("Go !!"), std::string::npos) << text;
        expectSelectorBack();
        reconnectAndDrive();
        EXPECT_EQ(platform.messageBoxes().size(), boxes + 1);
    }
}

TEST_F(LinkLost, AChineseUserIsToldInChinese) {
    TearDown();
    chinese = true;
    SetUp();
    driveWithOneHeld();
    phone->goAway(Gone::HungUp);
    platform.advance(10);
    EXPECT_EQ(
        platform.messageTexts(),
        (std::vector<std::string>{"COM1 上的手機掛斷了：傳輸線被拔出、藍牙連線中斷，或手機已關機。"
                                  "請檢查連線。然後按「Go !!」重新連線。"}));
}

TEST_F(LinkLost, APhoneThatNeverAnswersIsToldAfterTwoSeconds) {
    phone = &connect(0);
    platform.advance(3500);
    EXPECT_TRUE(form->TimerCar->Enabled());
    platform.advance(1990);
    EXPECT_TRUE(platform.messageBoxes().empty());
    EXPECT_TRUE(form->Comm1->PortOpen());
    platform.advance(10);
    ASSERT_EQ(platform.messageTexts().size(), 1u);
    EXPECT_EQ(platform.messageTexts()[0].rfind("No answer from the phone on COM1", 0), 0u)
        << platform.messageTexts()[0];
    expectSelectorBack();
    reconnectAndDrive();
    platform.advance(5000);
    EXPECT_EQ(platform.messageBoxes().size(), 1u) << "this time it answered";
}

// The name may have fallen back to another device than the one the user mapped it to: the
// box that tells of the silence says which ports directory was passed over.
TEST_F(LinkLost, APhoneThatNeverAnswersIsToldWithThePortsDirectoryPassedOver) {
    const std::string dir = "/home/ann/.config/deskcar/ports";
    testing::internal::CaptureStderr();
    ports.OnPassedOver({dir, dir, serial::SkippedDirectory::Why::WritableByOthers});
    testing::internal::GetCapturedStderr();
    phone = &connect(0);
    platform.advance(5500);
    ASSERT_EQ(platform.messageTexts().size(), 1u);
    const std::string box = platform.messageTexts()[0];
    EXPECT_EQ(box.rfind("No answer from the phone on COM1", 0), 0u) << box;
    EXPECT_NE(box.find("\n\n" + dir + " is skipped: group or others can write to " + dir +
                       " (chmod go-w " + dir +
                       "). The names it maps are looked up in the other "
                       "ports folder instead"),
              std::string::npos)
        << box;
}

// The answer, queued just before the deadline and not yet read when it falls due, counts.
TEST_F(LinkLost, AnAnswerWaitingToBeReadAtTheDeadlineCounts) {
    phone = &connect(0);
    const auto start = platform.now();
    platform.advanceTo(start + 5495);
    phone->queueInput("\r\nOK\r\n" + report("1", true));
    platform.advanceTo(start + 5600);
    EXPECT_TRUE(platform.messageBoxes().empty());
    EXPECT_TRUE(form->Comm1->PortOpen());
    EXPECT_LT(form->car->CarY, 384);
}

TEST_F(LinkLost, ACableWithoutModemLinesIsNoLostLink) {
    phone = &ports.port("COM1");
    platform.select(*form->ComboPort, 0);
    platform.click(*form->btnConnect); // every line low from the start
    platform.advance(3500);
    phone->queueInput("\r\nOK\r\n" + report("1", true));
    platform.advance(200);
    EXPECT_TRUE(form->Comm1->PortOpen());
    EXPECT_TRUE(platform.messageBoxes().empty());
    EXPECT_EQ(form->car->CarY, 384 - 100);
}

TEST_F(LinkLost, APhoneThatHangsUpDuringTheHandshakeGetsNoMoreOfIt) {
    phone = &connect(0);
    platform.advance(2000);
    phone->queueInput("\r\nOK\r\n");
    phone->goAway(Gone::HungUp);
    platform.advance(10);
    ASSERT_EQ(platform.messageBoxes().size(), 1u);
    EXPECT_EQ(phone->writtenText(), "AT*EAM=\"Ruvelta\"\r");
    expectSelectorBack();
    platform.advance(3000);
    EXPECT_FALSE(form->TimerCar->Enabled());
    EXPECT_EQ(platform.messageBoxes().size(), 1u);
    reconnectAndDrive();
}

// The phone hangs up around the moment the first command falls due: whichever call finds the
// device gone, the write of that command included, it is a hang-up, never a phone that did
// not answer.
TEST_F(LinkLost, AHangUpAsTheFirstCommandFallsDueIsAHangUp) {
    for (const std::int64_t at : {1990, 1995, 1999, 2000, 2010}) {
        for (const std::optional<Op> foundBy :
             {std::optional<Op>{}, std::optional<Op>{Op::Write}}) {
            SCOPED_TRACE(std::to_string(at) +
                         (foundBy ? " found by the write" : " found by any call"));
            SetUp();
            const std::size_t boxes = platform.messageTexts().size();
            ports.port("COM1").goAway(Gone::No);
            phone = &connect(0);
            const auto start = platform.now();
            platform.advanceTo(start + at);
            phone->goAway(Gone::HungUp, foundBy);
            platform.advanceTo(start + 3000);
            ASSERT_EQ(platform.messageTexts().size(), boxes + 1);
            const std::string text = platform.messageTexts().back();
            EXPECT_NE(text.find("hung up"), std::string::npos) << text;
            expectSelectorBack();
        }
    }
}

// A device that knows which link it was (a Bluetooth phone by its name) is told as it says,
// once, and the way back is the same.
TEST_F(LinkLost, ADeviceThatSaysWhyItWentIsToldInItsOwnWords) {
    driveWithOneHeld();
    phone->goneDetail = {serial::GoneDetail::Kind::LinkDropped, "Nokia 6310i", "COM1"};
    phone->goAway(Gone::HungUp, Op::ClearError);
    platform.advance(10);
    ASSERT_EQ(platform.messageBoxes().size(), 1u);
    EXPECT_EQ(platform.messageBoxes()[0].text,
              "The Bluetooth link to Nokia 6310i (COM1) dropped: the phone went out of reach, was "
              "switched off, or ended the connection. Check the phone. Then press \"Go !!\" to "
              "connect again.");
    expectSelectorBack();
    reconnectAndDrive();
}

// Top speed (a drive tick every 20 ms) on a machine too busy to finish a poll within its
// interval: here each device call takes 6 ms for two seconds. The polls do not pile up inside
// one another (they ran the stack out within two seconds, and the window went with the
// port, no word said); the car drives, the phone's going is told, and "Exit" ends the program.
TEST_F(LinkLost, AtTopSpeedOnABusyMachineTheLossIsStillToldAndExitEnds) {
    phone = &drive();
    phone->queueInput("\r\nOK\r\n" + report("#", true) + report("#", false) + report("4", true));
    const auto start = platform.now();
    platform.postAt(start + 400, [this] { phone->queueInput(report("4", false)); });
    phone->onCall = [this, start](Op) {
        if (platform.now() < start + 2000)
            platform.pass(6);
    };
    platform.advanceTo(start + 2100);
    phone->onCall = nullptr;

    // A poll, one inside it, and one more that its processing let in and that ended at once.
    EXPECT_LE(platform.deepestNesting(), 3);
    EXPECT_NE(phone->writtenText().find("\"Bluetooth Car Speed=3\",100\r"), std::string::npos);
    EXPECT_GT(form->car->CarY, 384) << "the car reversed";
    EXPECT_TRUE(platform.messageBoxes().empty());

    phone->goAway(Gone::HungUp);
    platform.advance(10);
    ASSERT_EQ(platform.messageTexts().size(), 1u);
    EXPECT_EQ(platform.messageTexts()[0].rfind("The phone on COM1 hung up", 0), 0u)
        << platform.messageTexts()[0];
    expectSelectorBack();
    platform.click(*form->Button2);
    EXPECT_TRUE(app->Terminated());
}

TEST_F(LinkLost, AFailedReadFeedsNothingAgain) {
    driveWithOneHeld();
    phone->queueInput("\r\n+CKEV: 3");
    platform.advance(10);
    phone->queueInput(",0\r\n+CKEV: 4");
    platform.advance(10);
    // A read that fails while bytes are queued: the text of the last read, fed again, would
    // complete "+CKEV: 4" as a press of 4.
    phone->failing.insert(Op::Read);
    phone->queueInput("x");
    platform.advance(10);
    EXPECT_EQ(form->PhoneLink->Key, '3');
    EXPECT_FALSE(form->PhoneLink->Pressed);
    EXPECT_EQ(form->car->Direction, -1);
}

} // namespace

// A Bluetooth phone still being paged when the first command is due: the device refuses the
// command and says why, and that is what the user is told, not the cable's no-answer text.
TEST_F(LinkLost, APhoneNotConnectedWhenTheFirstCommandIsDueIsToldByTheDevice) {
    serial::fake::FakePort& port = ports.port("COM1");
    port.goneDetail = {serial::GoneDetail::Kind::NoAnswer, "Nokia 6310i", "COM1"};
    port.goAway(Gone::HungUp, Op::Write);
    phone = &connect(0);
    platform.advance(3500);
    ASSERT_EQ(platform.messageBoxes().size(), 1u);
    EXPECT_EQ(platform.messageBoxes()[0].text,
              "No answer from Nokia 6310i (COM1): the phone did not take the Bluetooth connection "
              "in time. Check that it is switched on, near this computer, and not connected to "
              "another device. Then press \"Go !!\" to connect again.");
    expectSelectorBack();
    reconnectAndDrive();
}
