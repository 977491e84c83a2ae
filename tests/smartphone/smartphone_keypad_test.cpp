// The keypad page's server for the phone inside deskcar, on the headless toolkit's sockets and
// virtual clock: a page on another device (127.0.0.2) loads, proves the secret and drives.
#include "line_reading.h"
#include "page_side.h"

#include <toolkit/application.h>
#include <toolkit/headless/headless_platform.h>

#include <gtest/gtest.h>
#include <smartphone/inside_phone.h>
#include <smartphone/smartphone_keypad.h>

#include <string>
#include <vector>

using phone_tool::PhoneKey;
using smartphone::InsidePhone;
using smartphone::SmartphoneKeypad;

namespace {

using smartphone_test::readAll;

// The text frames in what the server sent after its 101 answer.
std::vector<std::string> textFrames(const std::string& sent) {
    // Walks the frames one after another by their lengths, for payloads up to 65535 bytes. Server
    // frames carry no mask, so the second byte is the length as it stands and the payload follows
    // the header directly.
    std::vector<std::string> texts;
    // The frames begin after the blank line that ends the HTTP answer; without one there are none
    // to collect.
    std::size_t at = sent.find("\r\n\r\n");
    if (at == std::string::npos)
        return texts;
    at += 4;
    while (at + 2 <= sent.size()) {
        // The low four bits are the opcode, so a final text frame, 0x81, gives 1.
        const int opcode = sent[at] & 0x0F;
        std::size_t length = static_cast<std::uint8_t>(sent[at + 1]);
        at += 2;
        if (length == 126) {
            // The length is in the next two bytes, high byte first: 0x01 0x2C is 300. The casts
            // keep bytes from 0x80 up from turning negative where char is signed.
            length =
                static_cast<std::uint8_t>(sent[at]) << 8 | static_cast<std::uint8_t>(sent[at + 1]);
            at += 2;
        }
        if (opcode == 0x1)
            texts.push_back(sent.substr(at, length));
        at += length;
    }
    return texts;
}

// The close codes among the frames in `frames`, which starts at a frame.
std::vector<int> closeCodes(const std::string& frames) {
    std::vector<int> codes;
    std::size_t at = 0;
    while (at + 2 <= frames.size()) {
        const int opcode = frames[at] & 0x0F;
        std::size_t length = static_cast<std::uint8_t>(frames[at + 1]) & 0x7F;
        at += 2;
        if (length == 126) {
            length = static_cast<std::uint8_t>(frames[at]) << 8 |
                     static_cast<std::uint8_t>(frames[at + 1]);
            at += 2;
        }
        // A close frame may have an empty body, so the code is read only when two bytes are there:
        // 0x03 0xE9 is 1001.
        if (opcode == 0x8 && length >= 2)
            codes.push_back(static_cast<std::uint8_t>(frames[at]) << 8 |
                            static_cast<std::uint8_t>(frames[at + 1]));
        at += length;
    }
    return codes;
}

// The result is not checked; a command that was lost shows as a missing key report in the test
// that sent it.
void write(serial::SerialDevice& line, const std::string& bytes) {
    std::uint32_t written = 0;
    line.write(reinterpret_cast<const unsigned char*>(bytes.data()),
               static_cast<std::uint32_t>(bytes.size()), written);
}

// The keypad is built from the platform's application, the phone and the page, so these are
// declared before it and destroyed after it. The same holds for nextRandom, which its random
// source uses.
struct SmartphoneKeypadTest : ::testing::Test {
    toolkit::headless::HeadlessPlatform platform;
    toolkit::Application app{platform};
    InsidePhone phone;
    std::uint8_t nextRandom = 7;
    const phone_web::KeypadPage page{"<title>keypad</title>", "'none'", "'none'"};
    SmartphoneKeypad keypad{app,
                            phone,
                            page,
                            phone_web::testing::hostHmac(),
                            phone_web::testing::hostSha1(),
                            [this](std::span<std::uint8_t> out) {
                                // Counting bytes make each run repeatable, while a second draw
                                // still differs from the first: the first starts 7, 8, 9 and the
                                // next goes on where it stopped.
                                for (std::uint8_t& b : out)
                                    b = nextRandom++;
                                return true;
                            }};
    int changes = 0;

    void SetUp() override {
        platform.setDefaultRouteAddress("192.168.7.20");
        // Set only after the keypad is built, so the count starts with what the test itself
        // causes.
        keypad.changed = [this] { ++changes; };
        phone.setPortName("COM9");
    }

    // Call only while the keypad listens, since listening() is dereferenced. The same text serves
    // as Host, Origin and the middle of the page's address.
    std::string authority() const {
        return keypad.listening()->address + ":" + std::to_string(keypad.listening()->port);
    }
    // The part of the address after '#'. With no '#', npos + 1 wraps to 0 and the whole address
    // comes back, so an empty address gives an empty secret.
    std::string secret() const {
        const std::string& address = keypad.state().address;
        return address.substr(address.find('#') + 1);
    }
    std::shared_ptr<toolkit::headless::TcpClient> open(const char* from) {
        auto client = platform.connectTcp(from, *keypad.listening());
        // Lets the server take the connection before the caller sends on it.
        platform.processMessages();
        return client;
    }
    // A page that has loaded its WebSocket and proved the secret.
    std::shared_ptr<toolkit::headless::TcpClient> join(phone_web::testing::PageSide& page,
                                                       const char* from) {
        auto client = open(from);
        client->send("GET /keys HTTP/1.1\r\nHost: " + authority() +
                     "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: "
                     "dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\nOrigin: http://" +
                     authority() + "\r\nUser-Agent: Mozilla/5.0 (Linux; Android 14)\r\n\r\n");
        platform.processMessages();
        // The upgrade is expected to be followed by exactly one text frame, the challenge that the
        // proof answers.
        const std::vector<std::string> texts = textFrames(client->takeReceived());
        EXPECT_EQ(texts.size(), 1u);
        const auto proof = page.proof(texts.empty() ? "" : texts[0]);
        EXPECT_TRUE(proof);
        // Without a proof an empty frame is sent, so the failed expectation above is reported
        // instead of an empty optional being read.
        client->send(phone_web::testing::clientFrame(0x81, proof.value_or("")));
        platform.processMessages();
        return client;
    }
};

TEST_F(SmartphoneKeypadTest, ThePageIsServedOnlyWhileDeskcarHoldsThePhonesPort) {
    EXPECT_FALSE(keypad.listening());
    EXPECT_EQ(keypad.state(), smartphone::KeypadView::State{});

    std::unique_ptr<serial::SerialDevice> line = phone.open();
    ASSERT_TRUE(keypad.listening());
    EXPECT_EQ(keypad.listening()->address, "192.168.7.20");
    EXPECT_EQ(keypad.state().address, "http://" + authority() + "/#" + secret());
    EXPECT_EQ(secret().size(), 22u);
    // Opening the port is announced once, with the address already in place.
    EXPECT_EQ(changes, 1);

    auto browser = open("127.0.0.2");
    browser->send("GET / HTTP/1.1\r\nHost: " + authority() + "\r\n\r\n");
    platform.processMessages();
    const std::string answer = browser->takeReceived();
    // rfind with position 0 matches only at the start, so this checks the status line.
    EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
    EXPECT_NE(answer.find("<title>keypad</title>"), std::string::npos);

    // Copied now, because the address it is cut from is empty once the port closes.
    const std::string firstSecret = secret();
    line->close();
    EXPECT_FALSE(keypad.listening());
    EXPECT_TRUE(keypad.state().address.empty());
    EXPECT_TRUE(browser->closed());

    // The next "Go !!" serves the page again, under the same secret.
    line = phone.open();
    EXPECT_TRUE(keypad.listening());
    // Drawing again from the counting random source would have given other bytes, so an equal
    // secret means it was kept.
    EXPECT_EQ(secret(), firstSecret);
}

TEST_F(SmartphoneKeypadTest, AProvenPageHoldsTheKeypadAndItsKeysAreThePhonesReports) {
    std::unique_ptr<serial::SerialDevice> line = phone.open();
    write(*line, "AT+CMER=3,2,0,0,0\r");
    // Drains the echo and the OK, so the reads below find key reports only.
    readAll(*line);

    phone_web::testing::PageSide page(secret());
    auto client = join(page, "127.0.0.2");
    // Position 0 means the text starts with the system named in the User-Agent that join sends.
    EXPECT_EQ(keypad.state().controllerDevice.find("Android"), 0u)
        << keypad.state().controllerDevice;
    EXPECT_NE(keypad.state().controllerDevice.find("127.0.0.2"), std::string::npos);
    EXPECT_FALSE(keypad.state().address.empty());

    client->send(phone_web::testing::clientFrame(0x81, page.seal(R"({"key":"1","down":true})")));
    platform.processMessages();
    EXPECT_EQ(readAll(*line), "\r\n+CKEV: 1,1\r\n");

    // The page goes quiet while it holds the key: the phone lets go of it on its own clock.
    platform.advance(2000);
    EXPECT_EQ(readAll(*line), "\r\n+CKEV: 1,0\r\n");

    // A page that closes gives the keypad back; the code comes back for the next.
    client->close();
    platform.advance(10);
    EXPECT_TRUE(keypad.state().controllerDevice.empty());
    EXPECT_TRUE(client->closed());
}

// The port closes while the page is slow to read what it is sent: its "going away" still
// reaches it, then the connection closes; nothing listens at the address any more.
TEST_F(SmartphoneKeypadTest, APageHearsGoingAwayWhenThePortCloses) {
    std::unique_ptr<serial::SerialDevice> line = phone.open();
    phone_web::testing::PageSide page(secret());
    auto client = join(page, "127.0.0.2");
    ASSERT_FALSE(keypad.state().controllerDevice.empty());
    // Discards whatever followed the proof, so the next bytes taken start at a frame, as
    // closeCodes requires.
    client->takeReceived();
    // Copied while it exists: listening() is empty after the close, and the address is needed to
    // show that connecting there fails.
    const toolkit::SocketAddress at = *keypad.listening();

    // Must come before the close, so that the close frame is held back and the connection has to
    // wait for it.
    client->setReading(false);
    line->close();
    EXPECT_FALSE(keypad.listening());
    EXPECT_FALSE(platform.connectTcp("127.0.0.3", at));
    platform.advance(1000);
    // A second later the connection is still open, because the page has not yet read its close
    // frame.
    EXPECT_FALSE(client->closed());

    client->setReading(true);
    platform.processMessages();
    // 1001 is WebSocket's "going away"; exactly one close frame may arrive.
    EXPECT_EQ(closeCodes(client->takeReceived()), std::vector<int>{1001});
    EXPECT_TRUE(client->closed());
    EXPECT_FALSE(client->dropped());
}

TEST_F(SmartphoneKeypadTest, AListenThatFailsIsSaidAndTriedAgainAtTheNextOpen) {
    // Something else holds the address and the port the page would take.
    const auto other = platform.listenTcp({"192.168.7.20", 49152}, {});
    ASSERT_TRUE(other.server);
    std::unique_ptr<serial::SerialDevice> line = phone.open();
    ASSERT_FALSE(keypad.listening()) << "the headless ports count from 49152";
    EXPECT_EQ(keypad.state().failure, "Address already in use");
    line->close();
    // The failure belongs to the attempt that met it and is cleared when the port closes.
    EXPECT_TRUE(keypad.state().failure.empty());
    line = phone.open();
    // The other listener is still in scope and holds 49152, so this attempt succeeds on a
    // different port.
    EXPECT_TRUE(keypad.listening());
}

} // namespace
