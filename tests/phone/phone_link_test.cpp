// The link over the component on the headless toolkit and a fake port: what the session
// (tested on its own in session_test.cpp) is fed by the component, and what it writes.
#include <phone/phone_link.h>
#include <serial/fake/fake_ports.h>
#include <toolkit/application.h>
#include <toolkit/headless/headless_platform.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using phone::KeyReport;
using phone::SessionEvent;
using phone::TPhoneLink;
using serial::fake::Op;

namespace {

struct PhoneLinkTest : ::testing::Test {
    serial::fake::FakePorts ports;
    toolkit::headless::HeadlessPlatform platform;
    toolkit::Application app{platform};
    comm::TComm* comm = app.Create<comm::TComm>(ports);
    TPhoneLink link{comm};
    // Refers into ports and can be taken before the port is opened. Members are initialised in the
    // order they are declared, so ports has to stay above comm and this one.
    serial::fake::FakePort& com1 = ports.port("COM1");
    std::vector<SessionEvent> events;
    std::vector<comm::Failure> failures;

    void SetUp() override {
        link.OnSessionEvent = [this](const SessionEvent& event) { events.push_back(event); };
        comm->OnFailure = [this](toolkit::Object*, comm::Failure f) { failures.push_back(f); };
    }

    // Opens COM1, as "Go !!" does, with CTS and DSR held.
    void connect() {
        com1.modemBits = serial::ModemCtsOn | serial::ModemDsrOn;
        link.TogglePort(0);
        ASSERT_TRUE(comm->PortOpen());
    }
};

std::string report(const std::string& key, char digit) {
    return "\r\n+CKEV: " + key + "," + digit + "\r\n";
}

TEST_F(PhoneLinkTest, TheComponentFeedsTheSessionWithNoHandlerInBetween) {
    connect();
    ASSERT_FALSE(comm->OnReceiveData);
    com1.queueInput("\r\n+CKEV: 1");
    platform.advance(10);
    // The first half has no press digit and no line end yet, so the key must not change. The next
    // input completes it and brings a second report, and Key then holds the later one.
    EXPECT_EQ(link.Key, 0);
    com1.queueInput(",1\r\n" + report("3", '1'));
    platform.advance(10);
    EXPECT_EQ(link.Key, '3');
    EXPECT_TRUE(link.Pressed);
    EXPECT_EQ(link.takeReports(), (std::vector<KeyReport>{{'1', true}, {'3', true}}));
    // Reads that others make feed it too.
    com1.queueInput(report("4", '0'));
    // The clock does not move here: the direct read alone must bring the report to the session.
    comm->ReadInputData();
    EXPECT_EQ(link.takeReports(), (std::vector<KeyReport>{{'4', false}}));
}

TEST_F(PhoneLinkTest, TheHandshakeRunsOnThePollsOfTheToolkitsClock) {
    connect();
    const auto start = platform.now();
    // The first command is due 2000 ms after the open, so this stops 10 ms short of it.
    platform.advanceTo(start + 1990);
    EXPECT_EQ(com1.writtenText(), "");
    platform.advanceTo(start + 3500);
    EXPECT_EQ(com1.writtenText(), "AT*EAM=\"Ruvelta\"\rAT*EAID=1,2,\"Bluetooth Car Speed=3\",100\r"
                                  "AT+CMER=3,2,0,0,0\r");
    EXPECT_EQ(events, (std::vector<SessionEvent>{{SessionEvent::Kind::Ready}}));
    // No answer was ever queued, so 2 s after the last command, at 5500 ms, the session gives up.
    platform.advance(2000);
    EXPECT_EQ(events.back(), (SessionEvent{SessionEvent::Kind::Lost, phone::Loss::NoAnswer}));
    EXPECT_TRUE(comm->PortOpen()) << "closing is the window's business";
}

// Input thrown away unread, by the component for want of room or by its caller: the two ends
// of the report it cut must not join into one.
TEST_F(PhoneLinkTest, ADiscardInTheMiddleOfAReportForgesNoReport) {
    struct Case {
        const char* name;
        std::function<void(PhoneLinkTest&)> discard;
    };
    const Case cases[] = {
        // The GUI thread stalled: more than the receive buffer is queued, and thrown away.
        {"more than the buffer",
         [](PhoneLinkTest& t) {
             t.com1.queueInput(std::string(5000, 'x'));
             t.platform.advance(10);
         }},
        {"the queue discarded by its caller",
         [](PhoneLinkTest& t) {
             t.com1.queueInput("\r\n+CKEV: 4,0\r\n+CKEV: 5");
             t.comm->SetInDataCount(0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        connect();
        com1.queueInput("\r\n+CKEV: 1");
        platform.advance(10);
        c.discard(*this);
        ASSERT_EQ(com1.queued(), 0u);
        com1.queueInput(",1\r\n");
        platform.advance(10);
        EXPECT_TRUE(link.takeReports().empty());
        EXPECT_EQ(link.Key, 0);
        com1.queueInput(report("2", '1'));
        platform.advance(10);
        EXPECT_EQ(link.takeReports(), (std::vector<KeyReport>{{'2', true}}));
        link.TogglePort(0);
        ASSERT_FALSE(comm->PortOpen());
    }
}

// Speed keys tapped while the line takes nothing: the phone's dialog needs only the last
// speed, so the commands waiting for room make one, and the handshake's stay whole.
TEST_F(PhoneLinkTest, SpeedCommandsWaitingForRoomMakeOne) {
    connect();
    platform.advance(2500);
    com1.failing.insert(Op::Write);
    platform.advance(1000);
    for (int speed : {1, 2, 1, 3}) {
        link.chooseSpeed(speed);
        platform.advance(10);
    }
    com1.failing.erase(Op::Write);
    com1.written.clear();
    platform.advance(10);
    EXPECT_EQ(com1.writtenText(), "AT+CMER=3,2,0,0,0\r" + phone::Session::speedCommand(3) + "\r");
}

TEST_F(PhoneLinkTest, TheComponentsLossEndsTheSessionWithItsReason) {
    connect();
    com1.goAway(serial::Gone::Removed);
    platform.advance(10);
    EXPECT_EQ(events,
              (std::vector<SessionEvent>{{SessionEvent::Kind::Lost, phone::Loss::Removed}}));
}

TEST_F(PhoneLinkTest, ASpeedChosenGoesOutAtTheNextPollOnceForAllChoices) {
    connect();
    // Plays the handshake to its end. The poll checked below comes at 3510 ms, well before the
    // silence would end the session at 5500.
    platform.advance(3500);
    com1.written.clear();
    link.chooseSpeed(1);
    link.chooseSpeed(2);
    EXPECT_EQ(com1.writtenText(), "");
    platform.advance(10);
    EXPECT_EQ(com1.writtenText(), "AT*EAID=1,2,\"Bluetooth Car Speed=2\",100\r");
}

TEST_F(PhoneLinkTest, SendCommandFramesWithACarriageReturn) {
    connect();
    ports.clearCalls();
    EXPECT_TRUE(link.SendCommand("AT+CMER=3,2,0,0,0"));
    EXPECT_EQ(com1.writtenText(), "AT+CMER=3,2,0,0,0\r");
    // The command has 17 characters and the carriage return makes 18.
    EXPECT_EQ(ports.callsOf(Op::Write).size(), 18u) << "one write per byte";

    EXPECT_TRUE(link.SendCommand(std::string("\xe9\"", 2)));
    EXPECT_TRUE(link.SendCommand(""));
    EXPECT_EQ(com1.writtenText(), "AT+CMER=3,2,0,0,0\r\xe9\"\r\r");
}

TEST_F(PhoneLinkTest, SendCommandWithThePortClosedFailsAndSaysWhy) {
    EXPECT_FALSE(link.SendCommand("AT"));
    // The failure reaches the handler set in SetUp, and neither a message box nor a call on the
    // port may come with it.
    EXPECT_EQ(failures, (std::vector<comm::Failure>{comm::Failure::NotOpen}));
    EXPECT_TRUE(platform.messageBoxes().empty());
    EXPECT_TRUE(ports.calls().empty());
}

TEST_F(PhoneLinkTest, TogglePortOpensByIndexThenCloses) {
    comm->SetCommPort(comm::pnCOM9);
    // The index counts from zero, so 4 is COM5, and it replaces the COM9 set before.
    link.TogglePort(4);
    EXPECT_TRUE(comm->PortOpen());
    EXPECT_EQ(comm->CommPort(), comm::pnCOM5);
    EXPECT_EQ(ports.callsOf(Op::Open).back().port, "COM5");

    // With the port open the index is not used: the call closes COM5 and leaves the chosen port as
    // it was.
    link.TogglePort(7);
    EXPECT_FALSE(comm->PortOpen());
    EXPECT_EQ(comm->CommPort(), comm::pnCOM5);
    EXPECT_FALSE(ports.port("COM5").isOpen);
    EXPECT_EQ(ports.callsOf(Op::Open).size(), 1u);
}

} // namespace
