#include <phone/phone_link.h>
#include <serial/fake/fake_ports.h>
#include <toolkit/application.h>
#include <toolkit/headless/headless_platform.h>

#include <gtest/gtest.h>

#include <optional>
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

using phone::KeyReport;

TEST_F(PhoneLinkTest, OnlyWellFormedReportsCount) {
    struct Case {
        std::string text;
        std::optional<KeyReport> report; // nothing: the line is ignored
    };
    const std::vector<Case> cases = {
        {report("1", '1'), KeyReport{'1', true}},
        {report("1", '0'), KeyReport{'1', false}},
        {report("#", '1'), KeyReport{'#', true}},
        // The up arrow, as phones send it in their default character set, and the joystick
        // press: two characters each, the first standing for the key.
        {report("\x1b\x14", '1'), KeyReport{27, true}},
        {report(":J", '0'), KeyReport{':', false}},
        {report(":R", '1'), KeyReport{':', true}},
        // Lines may end in CR or LF alone.
        {"+CKEV: 5,1\n", KeyReport{'5', true}},
        {"+CKEV: 5,1\r", KeyReport{'5', true}},
        {"\r\nOK\r\n", std::nullopt},
        {"\r\nERROR\r\n", std::nullopt},
        {"AT+CMER=3,2,0,0,0\r", std::nullopt},
        // Garbled: no press field, trailing bytes, a press digit other than 0 or 1, a missing
        // comma or space, a key of two ordinary characters, another escape pair, lower case.
        {"+CKEV: 1\r\n", std::nullopt},
        {"+CKEV: 4,0 x1\r\n", std::nullopt},
        {"+CKEV: 4,1 \r\n", std::nullopt},
        {"+CKEV: 4,2\r\n", std::nullopt},
        {"+CKEV: 4;1\r\n", std::nullopt},
        {"+CKEV:4,1\r\n", std::nullopt},
        {"+CKEV: 12,1\r\n", std::nullopt},
        {"+CKEV: \x1b\x28,1\r\n", std::nullopt},
        {"+CKEV: ,1\r\n", std::nullopt},
        {"+CKEV:1\r\n", std::nullopt},
        {"+ckev: 1,1\r\n", std::nullopt},
        {std::string("+CKEV: \0,1\r\n", 12), std::nullopt},
        {"+CKEV: \xb1,1\r\n", std::nullopt},
        {"+CKEV: \x1b,1\r\n", KeyReport{27, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        TPhoneLink fresh{comm};
        fresh.Key = 'z';
        fresh.Pressed = true;
        fresh.Receive(c.text);
        const std::vector<KeyReport> taken = fresh.takeReports();
        if (c.report) {
            EXPECT_EQ(taken, (std::vector<KeyReport>{*c.report}));
            EXPECT_EQ(fresh.Key, c.report->Key);
            EXPECT_EQ(fresh.Pressed, c.report->Pressed);
        } else {
            EXPECT_TRUE(taken.empty());
            EXPECT_EQ(fresh.Key, 'z');
            EXPECT_TRUE(fresh.Pressed);
        }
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
            EXPECT_EQ(fresh.takeReports(), (std::vector<KeyReport>{{'7', true}}));
        }
    }
}

TEST_F(PhoneLinkTest, EveryReportIsKeptInArrivalOrder) {
    link.Receive(report("1", '1') + "\r\nOK\r\n" + report("1", '0') + report("3", '1'));
    link.Receive("\r\n+CKEV: 9");
    expectKey('3', true);
    link.Receive(",0\r\n");
    expectKey('9', false);
    EXPECT_EQ(link.takeReports(),
              (std::vector<KeyReport>{{'1', true}, {'1', false}, {'3', true}, {'9', false}}));
    EXPECT_TRUE(link.takeReports().empty());
    expectKey('9', false);
}

TEST_F(PhoneLinkTest, AFloodKeepsOnlyTheNewestReports) {
    for (std::size_t i = 0; i < 3 * TPhoneLink::MaxPendingReports; ++i)
        link.Receive(report(i % 2 ? "2" : "3", '1'));
    link.Receive(report("8", '0'));
    const std::vector<KeyReport> taken = link.takeReports();
    ASSERT_EQ(taken.size(), TPhoneLink::MaxPendingReports);
    EXPECT_EQ(taken.back(), (KeyReport{'8', false}));
}

TEST_F(PhoneLinkTest, ResetForgetsEverythingThePhoneSaid) {
    link.Receive(report("1", '1') + "\r\n+CKEV: 2");
    link.reset();
    expectKey(0, false);
    EXPECT_FALSE(link.hasReports());
    // The half line before the reset does not join what comes after it.
    link.Receive(",1\r\n");
    expectKey(0, false);
    EXPECT_FALSE(link.hasReports());
}

TEST_F(PhoneLinkTest, EchoAndOkLeaveAHeldKeyHeld) {
    link.Receive(report("1", '1'));
    link.Receive("AT+CMER=3,2,0,0,0\r");
    link.Receive("\r\nOK\r\n");
    expectKey('1', true);
    EXPECT_EQ(link.takeReports().size(), 1u);
}

TEST_F(PhoneLinkTest, GarbageIsIgnored) {
    link.Receive(report("1", '1'));
    link.takeReports();
    link.Receive(std::string("\0\xff\x80+CKE\0V: 1,1\r\n", 16));
    link.Receive(std::string(300, '\r'));
    expectKey('1', true);
    EXPECT_FALSE(link.hasReports());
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
    EXPECT_EQ(link.takeReports(), (std::vector<KeyReport>{{'1', true}, {'4', true}}));

    // The longest line kept is read whole: padded out, it is no report, but a shorter
    // report after it still counts.
    link.Receive(std::string(TPhoneLink::MaxLineLength, 'x') + "\n" + report("5", '1'));
    EXPECT_EQ(link.takeReports(), (std::vector<KeyReport>{{'5', true}}));
    link.Receive(std::string(TPhoneLink::MaxLineLength + 1, 'x') + "+CKEV: 6,1\n");
    EXPECT_FALSE(link.hasReports());
}

TEST_F(PhoneLinkTest, SendCommandFramesWithACarriageReturn) {
    comm->SetPortOpen(true);
    ports.clearCalls();
    link.SendCommand("AT+CMER=3,2,0,0,0");
    EXPECT_EQ(ports.port("COM1").writtenText(), "AT+CMER=3,2,0,0,0\r");
    EXPECT_EQ(ports.callsOf(Op::Write).size(), 18u) << "one write per byte";

    EXPECT_TRUE(link.SendCommand(std::string("\xe9\"", 2)));
    EXPECT_TRUE(link.SendCommand(""));
    EXPECT_EQ(ports.port("COM1").writtenText(), "AT+CMER=3,2,0,0,0\r\xe9\"\r\r");
}

TEST_F(PhoneLinkTest, SendCommandWithThePortClosedShowsTheMessage) {
    EXPECT_FALSE(link.SendCommand("AT"));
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
