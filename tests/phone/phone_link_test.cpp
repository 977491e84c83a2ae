#include <phone/phone_link.h>
#include <serial/fake/fake_ports.h>
#include <toolkit/application.h>
#include <toolkit/headless/headless_platform.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using phone::TPhoneLink;
using serial::fake::Op;

namespace {

struct PhoneLinkTest : ::testing::Test {
    serial::fake::FakePorts ports;
    toolkit::headless::HeadlessPlatform platform;
    toolkit::Application app{platform};
    comm::TComm* comm = app.Create<comm::TComm>(ports);
    TPhoneLink link{comm};

    void expectKey(char key, bool pressed) {
        EXPECT_EQ(link.Key, key);
        EXPECT_EQ(link.Pressed, pressed);
    }
};

std::string report(const std::string& key, char digit) {
    return "\r\n+CKEV: " + key + "," + digit + "\r\n";
}

TEST_F(PhoneLinkTest, StartsWithNoKey) {
    expectKey(0, false);
}

TEST_F(PhoneLinkTest, WholeReports) {
    struct Case {
        std::string text;
        char key;
        bool pressed;
    };
    const std::vector<Case> cases = {
        {report("1", '1'), '1', true},
        {report("1", '0'), '1', false},
        {report("#", '1'), '#', true},
        {"\r\nOK\r\n", 0, false},
        {"\r\nERROR\r\n", 0, false},
        // The up arrow, as phones send it in their default character set.
        {"\r\n+CKEV: \x1b\x14,1\r\n", 27, true},
        // Lines may end in CR or LF alone.
        {"+CKEV: 5,1\n", '5', true},
        {"+CKEV: 5,1\r", '5', true},
        // Too short to hold a key; the prefix is whole, so the press digit still counts.
        {"+CKEV:1\r\n", 0, true},
        {"+CKEV \r\n", 0, false},
        {"+ckev: 1,1\r\n", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        TPhoneLink fresh{comm};
        fresh.Key = 'z';
        fresh.Pressed = true;
        fresh.Receive(c.text);
        EXPECT_EQ(fresh.Key, c.key);
        EXPECT_EQ(fresh.Pressed, c.pressed);
    }
}

TEST_F(PhoneLinkTest, PressThenReleaseLeavesTheKeyUp) {
    link.Receive(report("4", '1'));
    expectKey('4', true);
    link.Receive(report("4", '0'));
    expectKey('4', false);
}

TEST_F(PhoneLinkTest, AReportSplitAnywhereDecodesOnceComplete) {
    const std::string text = report("7", '1');
    for (std::size_t i = 0; i <= text.size(); ++i) {
        for (std::size_t j = i; j <= text.size(); ++j) {
            SCOPED_TRACE(std::to_string(i) + "," + std::to_string(j));
            TPhoneLink fresh{comm};
            fresh.Receive(text.substr(0, i));
            fresh.Receive(text.substr(i, j - i));
            // Nothing is decoded before the report's line end arrives.
            if (j < text.size() - 1) {
                EXPECT_EQ(fresh.Key, 0);
                EXPECT_FALSE(fresh.Pressed);
            }
            fresh.Receive(text.substr(j));
            EXPECT_EQ(fresh.Key, '7');
            EXPECT_TRUE(fresh.Pressed);
        }
    }
}

TEST_F(PhoneLinkTest, TheLastLineOfAChunkWins) {
    link.Receive(report("1", '1') + report("2", '0'));
    expectKey('2', false);
    link.Receive(report("3", '1') + "\r\n+CKEV: 9");
    expectKey('3', true);
    link.Receive(",1\r\n");
    expectKey('9', true);
}

TEST_F(PhoneLinkTest, EchoAndOkEndTheKey) {
    link.Receive(report("1", '1'));
    link.Receive("AT+CMER=3,2,0,0,0\r");
    expectKey(0, false);
    link.Receive(report("0", '1'));
    link.Receive("\r\nOK\r\n");
    expectKey(0, false);
}

TEST_F(PhoneLinkTest, GarbageDecodesAsNoKey) {
    link.Receive(report("1", '1'));
    link.Receive(std::string("\0\xff\x80+CKE\0V: 1,1\r\n", 16));
    expectKey(0, false);
    link.Receive(std::string(300, '\r'));
    expectKey(0, false);
}

TEST_F(PhoneLinkTest, AnOverlongLineIsGivenUp) {
    link.Receive(report("1", '1'));
    // A line that never ends does not grow without bound and decodes as nothing...
    for (int i = 0; i < 100; ++i)
        link.Receive("+CKEV: 2,1" + std::string(1000, 'x'));
    expectKey('1', true);
    link.Receive("+CKEV: 3,1\r\n");
    expectKey('1', true);
    // ...and the next line decodes normally.
    link.Receive(report("4", '1'));
    expectKey('4', true);

    // The longest line kept.
    std::string longest = "+CKEV: 5," + std::string(TPhoneLink::MaxLineLength - 10, '0') + "1";
    ASSERT_EQ(longest.size(), TPhoneLink::MaxLineLength);
    link.Receive(longest.substr(0, 2000));
    link.Receive(longest.substr(2000) + "\n");
    expectKey('5', true);
    link.Receive("+CKEV: 6," + std::string(TPhoneLink::MaxLineLength - 9, '0') + "1\n");
    expectKey('5', true);
}

TEST_F(PhoneLinkTest, SendCommandFramesWithACarriageReturn) {
    comm->SetPortOpen(true);
    ports.clearCalls();
    link.SendCommand("AT+CMER=3,2,0,0,0");
    EXPECT_EQ(ports.port("COM1").writtenText(), "AT+CMER=3,2,0,0,0\r");
    EXPECT_EQ(ports.callsOf(Op::Write).size(), 18u) << "one write per byte";

    link.SendCommand(std::string("\xe9\"", 2));
    link.SendCommand("");
    EXPECT_EQ(ports.port("COM1").writtenText(), "AT+CMER=3,2,0,0,0\r\xe9\"\r\r");
}

TEST_F(PhoneLinkTest, SendCommandWithThePortClosedShowsTheMessage) {
    link.SendCommand("AT");
    EXPECT_EQ(platform.messageTexts(), (std::vector<std::string>{"COM Port is not opened yet!"}));
    EXPECT_TRUE(ports.calls().empty());
}

TEST_F(PhoneLinkTest, TogglePortOpensByIndexThenCloses) {
    comm->SetCommPort(comm::pnCOM9);
    link.TogglePort(4);
    EXPECT_TRUE(comm->PortOpen());
    EXPECT_EQ(comm->CommPort(), comm::pnCOM5);
    EXPECT_EQ(ports.callsOf(Op::Open).back().port, "COM5");

    link.TogglePort(7);
    EXPECT_FALSE(comm->PortOpen());
    EXPECT_EQ(comm->CommPort(), comm::pnCOM5);
    EXPECT_FALSE(ports.port("COM5").isOpen);
    EXPECT_EQ(ports.callsOf(Op::Open).size(), 1u);
}

} // namespace
