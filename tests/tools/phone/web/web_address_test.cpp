// The page's address: where it is served, and its QR code.
#include <gtest/gtest.h>
#include <phone_web/listen_address.h>
#include <phone_web/qr_code.h>
#include <phone_web/web_address_view.h>

#include <string>

namespace phone_web {
namespace {

// Checks the pure functions around the page's address, with no socket or screen involved. Text
// given by a user becomes an address and port, an address and port become the authority a Host
// field carries, and a routing table yields the interface of the default route. The finished URL
// is then encoded as a QR code, drawn as an image or as terminal text, and given a title and a
// state line. The tests share no state, so they can run in any order.
TEST(ListenAddress, ReadsAddressAndPort) {
    std::optional<ListenAddress> v4 = ListenAddress::parse("127.0.0.1:8080");
    ASSERT_TRUE(v4);
    EXPECT_EQ(v4->address, QHostAddress(QHostAddress::LocalHost));
    EXPECT_EQ(v4->port, 8080);
    std::optional<ListenAddress> v6 = ListenAddress::parse("[::1]:0");
    ASSERT_TRUE(v6);
    EXPECT_EQ(v6->address, QHostAddress(QHostAddress::LocalHostIPv6));
    EXPECT_EQ(v6->port, 0);
    // Each entry breaks one rule: 65536 is one past the 16-bit range, "+8" carries a sign,
    // "localhost" is a name and not a numeric address, and IPv6 needs brackets while IPv4 must not
    // have them.
    for (const char* bad :
         {"", "127.0.0.1", "127.0.0.1:", ":80", "127.0.0.1:65536", "127.0.0.1:-1", "127.0.0.1:+8",
          "localhost:80", "::1:80", "[127.0.0.1]:80", "1.2.3.4:80x"}) {
        EXPECT_FALSE(ListenAddress::parse(bad)) << bad;
    }
}

TEST(ListenAddress, WritesAuthoritiesAsHostFieldsGiveThem) {
    EXPECT_EQ(ListenAddress::authority(QHostAddress("10.0.0.5"), 80), "10.0.0.5:80");
    // An IPv4-mapped IPv6 address is written as plain IPv4, without brackets.
    EXPECT_EQ(ListenAddress::authority(QHostAddress("::ffff:10.0.0.5"), 80), "10.0.0.5:80");
    // The scope "%eth0" is dropped, as it means something only on this machine.
    EXPECT_EQ(ListenAddress::authority(QHostAddress("fe80::1%eth0"), 80), "[fe80::1]:80");
}

// Three rows have destination 00000000. down0 has the lowest metric, 1, but its flags 0002 lack
// the "up" bit 0001, so it is passed over; of the other two, eth0 with 100 beats wlan0 with 600.
TEST(ListenAddress, FindsTheDefaultRoutesInterface) {
    const std::string table =
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
        "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
        "eth0\t00000000\t0100000A\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
        "eth0\t0000000A\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"
        "down0\t00000000\t0100000A\t0002\t0\t0\t1\t00000000\t0\t0\t0\n";
    EXPECT_EQ(ListenAddress::defaultRouteInterface(table), QString("eth0"));
    // A table with only a subnet route names no default interface.
    EXPECT_EQ(ListenAddress::defaultRouteInterface(
                  "Iface\tDestination\tGateway\n"
                  "eth0\t0000000A\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"),
              std::nullopt);
    EXPECT_EQ(ListenAddress::defaultRouteInterface(""), std::nullopt);
}

TEST(QrCode, EncodesAnAddressAndDrawsIt) {
    // These 52 bytes are too many for version 3 at level M, which holds 42.
    const std::string address = "http://192.168.100.200:65535/#abcdefghijklmnopqrstuv";
    std::optional<QrCode> code = QrCode::encode(address);
    ASSERT_TRUE(code);
    // Version 4 (33 modules) holds 62 bytes at level M.
    EXPECT_EQ(code->size(), 33);
    // The three finder patterns: dark corners with a light ring inside.
    for (auto [x, y] : {std::pair{0, 0}, {code->size() - 7, 0}, {0, code->size() - 7}}) {
        EXPECT_TRUE(code->dark(x, y));
        EXPECT_FALSE(code->dark(x + 1, y + 1));
        EXPECT_TRUE(code->dark(x + 3, y + 3));
    }
    QImage picture = code->image(3);
    // A quiet zone of 4 modules on each side makes 41 modules of 3 pixels, so the first dark
    // module starts at pixel 4 * 3 = 12.
    EXPECT_EQ(picture.width(), (33 + 8) * 3);
    EXPECT_EQ(picture.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(picture.pixel(12, 12), qRgb(0, 0, 0));

    std::string text = code->terminalText(2);
    std::size_t lines = 0;
    for (char c : text) {
        lines += c == '\n';
    }
    // Each line of text covers two rows of modules: 33 plus a margin of 2 on both sides is 37,
    // rounded up to 19 lines.
    EXPECT_EQ(lines, (33u + 4 + 1) / 2);
    EXPECT_EQ(text.rfind("\x1b[30;107m", 0), 0u)
        << "black on white whatever the terminal's colours";

    EXPECT_FALSE(QrCode::encode(std::string(4000, 'x'))) << "more than a QR code holds";
}

TEST(WebAddressView, AskForAScanOnlyWhereASmartphoneCanReachThePage) {
    const QString scan = "Any smartphone as the keypad:\nscan this on the same network";
    const QString here =
        "The keypad page, for this computer only:\nopen this address in its browser";
    EXPECT_EQ(addressTitle("http://192.168.1.20:8080/secret"), scan);
    EXPECT_EQ(addressTitle("http://[fe80::1]:8080/secret"), scan);
    EXPECT_EQ(addressTitle("http://127.0.0.1:8080/secret"), here);
    EXPECT_EQ(addressTitle("http://127.0.0.2:8080/secret"), here);
    EXPECT_EQ(addressTitle("http://[::1]:8080/secret"), here);
}

TEST(WebAddressView, SaysWhetherASmartphoneCameAndWentAndWhatWasRefusedLineByLine) {
    // The refused line appears once either count is nonzero and then shows both, even a zero; the
    // turned-away line has its own condition.
    const struct {
        bool held;
        bool heldBefore;
        std::size_t refusedRequests, refusedMessages, turnedAway;
        QString says;
    } cases[] = {
        {false, false, 0, 0, 0, "\u25cb no smartphone yet"},
        {true, true, 0, 0, 0, "\u25cf a smartphone has the keypad"},
        {false, true, 0, 0, 0,
         "\u25cb the smartphone let go of the keypad: open the page again to drive"},
        {true, true, 3, 0, 0,
         "\u25cf a smartphone has the keypad\nrefused: 3 requests, 0 messages"},
        {false, false, 0, 0, 2, "\u25cb no smartphone yet\nturned away: 2"},
        {true, true, 1, 12, 4,
         "\u25cf a smartphone has the keypad\nrefused: 1 requests, 12 messages\nturned away: 4"},
    };
    for (const auto& c : cases) {
        KeypadServer::Status counts;
        counts.refusedRequests = c.refusedRequests;
        counts.refusedMessages = c.refusedMessages;
        counts.turnedAway = c.turnedAway;
        EXPECT_EQ(keypadState(c.held, c.heldBefore, counts), c.says) << c.says.toStdString();
    }
}

} // namespace
} // namespace phone_web
