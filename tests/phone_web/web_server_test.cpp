// The keypad server on the loopback address, with a real WebSocket client, over a virtual
// phone on a pseudo-terminal whose other side this test reads as deskcar would.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <phone_tool/json_log.h>
#include <phone_tool/virtual_phone.h>
#include <phone_web/web_secret.h>
#include <phone_web/web_server.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QWebSocket>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace phone_web {
namespace {

using namespace std::string_literals;

// SetUp gives this to the server as its WebSecret, and the tests build page addresses from it.
// TearDown searches the log for exactly this text, so it must stay distinctive enough not to turn
// up there by chance.
const std::string secretText = "TestSecret-0123456789_";

// Runs the event loop until `done`, or for 30 s at most: a guard against a hang, however busy
// the machine.
bool runUntil(const std::function<bool()>& done, int limitMs = 30000) {
    // `done` is asked before the clock and before the first event, so a condition that already
    // holds returns true with no event processed. Server, phone and pages all live on this thread
    // and move only while this loop turns.
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs) {
            return false;
        }
        // Handles pending events for at most 5 ms, so that `done` and the limit are looked at
        // again soon even under a steady stream of events.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The condition never holds, so the loop turns for the whole time. Tests use it to give an
// unwanted report or message the chance to show up before they check that none did.
void runFor(int ms) {
    runUntil([] { return false; }, ms);
}

// message("1", true) gives {"key":"1","down":true}. The key is pasted in without escaping, so it
// must be plain text that is valid inside a JSON string.
std::string message(const char* key, bool down) {
    return R"({"key":")"s + key + R"(","down":)" + (down ? "true" : "false") + "}";
}

// A page's WebSocket: what it was sent, and how it was closed.
struct Page {
    QWebSocket socket;
    // One object per text message, oldest first. Text that is not a JSON object is kept as an
    // empty object, so the count still matches the number of messages.
    std::vector<QJsonObject> received;
    bool closed = false;

    explicit Page(const QString& origin) : socket(origin) {
        // Both handlers capture `this`, so a Page must stay at one address while its socket lives.
        // The helpers below therefore hand it out in a unique_ptr.
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString& text) {
            received.push_back(QJsonDocument::fromJson(text.toUtf8()).object());
        });
        QObject::connect(&socket, &QWebSocket::disconnected, [this] { closed = true; });
    }
    void send(const std::string& text) { socket.sendTextMessage(QString::fromStdString(text)); }
};

class WebServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The phone gets the master side and the test keeps the slave side. Raw mode stops the
        // terminal from echoing or translating carriage returns and newlines, which the exact
        // comparisons of bytes depend on. Non-blocking mode lets line() read until nothing is left
        // instead of hanging.
        ASSERT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
        termios raw{};
        ::tcgetattr(slave_, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(slave_, TCSANOW, &raw);
        ::fcntl(master_, F_SETFL, O_NONBLOCK);
        ::fcntl(slave_, F_SETFL, O_NONBLOCK);
        phone_ = std::make_unique<phone_tool::VirtualPhone>(master_, true, log_);
        ASSERT_TRUE(runUntil([this] { return phone_->connected(); }));
        // The expected text shows both commands at work: ATE0 is still echoed with its carriage
        // return and answered OK, while the second command comes after echo is off and leaves only
        // its OK. Waiting for the whole text means both have taken effect before a test starts.
        command("ATE0");
        command("AT+CMER=3,2,0,0,0");
        ASSERT_TRUE(runUntil([this] { return line() == "ATE0\r\r\nOK\r\n\r\nOK\r\n"; }));
        // Drops the answers to the setup, so that reportCount() and comparisons with line() begin
        // from nothing.
        line_.clear();

        server_ = std::make_unique<WebServer>(*phone_, "COM1", WebSecret(secretText), log_);
        QString error;
        // Port 0 lets the system choose a free port, so runs side by side do not collide. The
        // chosen one is known only after listening, which is why authority_ is built afterwards.
        ASSERT_TRUE(server_->listen(QHostAddress::LocalHost, 0, error)) << error.toStdString();
        authority_ = "127.0.0.1:" + std::to_string(server_->port());
    }

    void TearDown() override {
        // The server is built on *phone_, so it has to go before the phone, and the phone before
        // the descriptors it was built on are closed.
        server_.reset();
        phone_.reset();
        ::close(slave_);
        ::close(master_);
        // Looked at last, so that whatever the server and the phone log while being destroyed is
        // searched as well.
        EXPECT_EQ(logText_.str().find(secretText), std::string::npos) << "the log holds the secret";
    }

    // Ends the text with the carriage return that completes an AT command. A failed ASSERT here
    // leaves only this helper; the test itself goes on.
    void command(const std::string& text) {
        std::string bytes = text + "\r";
        ASSERT_EQ(::write(slave_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // Everything the phone has written to the line so far.
    const std::string& line() {
        // Drains what is waiting in pieces of up to 4096 bytes and adds it to line_. The loop ends
        // when read() returns 0 or, with nothing waiting on the non-blocking side, -1. The result
        // refers to line_ itself, so a later call makes the same string grow.
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(slave_, buffer, sizeof buffer)) > 0) {
            line_.append(buffer, static_cast<std::size_t>(n));
        }
        return line_;
    }

    // Counts over everything since line_ was last cleared, not since the last call. After a press
    // and a release are seen, the next report makes it 3.
    std::size_t reportCount() {
        const std::string& text = line();
        std::size_t count = 0;
        for (std::size_t at = text.find("+CKEV:"); at != std::string::npos;
             at = text.find("+CKEV:", at + 1)) {
            ++count;
        }
        return count;
    }

    // One request on its own connection; everything the server sent until it closed.
    std::string request(const std::string& bytes) {
        // The server must close the connection for this to finish: the answer is collected piece
        // by piece and returned only once the disconnect is seen. A server that kept the
        // connection open would fail the check after 30 s.
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server_->port());
        std::string response;
        bool closed = false;
        QObject::connect(&socket, &QTcpSocket::readyRead,
                         [&] { response += socket.readAll().toStdString(); });
        QObject::connect(&socket, &QTcpSocket::disconnected, [&] { closed = true; });
        EXPECT_TRUE(runUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
        socket.write(QByteArray::fromStdString(bytes));
        EXPECT_TRUE(runUntil([&] { return closed; })) << bytes;
        return response;
    }

    // Returns before the handshake has happened; the caller must run the event loop to see it
    // joined or closed. The Origin is the server's own address, as it would be for a page the
    // server itself delivered.
    std::unique_ptr<Page> openPage(const std::string& path = "/" + secretText + "/keys") {
        auto page = std::make_unique<Page>(QString::fromStdString("http://" + authority_));
        page->socket.open(QUrl(QString::fromStdString("ws://" + authority_ + path)));
        return page;
    }

    // Waits for the first message rather than for the socket to connect, so on return the server
    // has taken the page in and keys can be sent.
    std::unique_ptr<Page> controller() {
        std::unique_ptr<Page> page = openPage();
        EXPECT_TRUE(runUntil([&] { return !page->received.empty(); }))
            << "a page that joins is sent the screen";
        return page;
    }

    int master_ = -1;
    int slave_ = -1;
    // Must stay declared before log_, which is built on it.
    std::ostringstream logText_;
    phone_tool::JsonLog log_{logText_};
    std::unique_ptr<phone_tool::VirtualPhone> phone_;
    std::unique_ptr<WebServer> server_;
    std::string authority_;
    std::string line_;
};

TEST_F(WebServerTest, ServesThePageUnderTheSecretAndForbidsEverythingElse) {
    const std::string host = "Host: " + authority_ + "\r\n";
    // The one request in this test that is answered with the page. Searching with rfind from
    // position 0 asks whether the answer begins with the text, and the later checks look for
    // single headers and pieces of the page.
    std::string page = request("GET /" + secretText + " HTTP/1.1\r\n" + host + "\r\n");
    EXPECT_EQ(page.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << page.substr(0, 200);
    EXPECT_NE(page.find("Cache-Control: no-store\r\n"), std::string::npos);
    EXPECT_NE(page.find("Referrer-Policy: no-referrer\r\n"), std::string::npos);
    // The page's content policy must name this very address and port, or the browser would not let
    // it open its WebSocket.
    EXPECT_NE(page.find("connect-src ws://" + authority_ + ";"), std::string::npos);
    EXPECT_NE(page.find("<title>deskcar phone</title>"), std::string::npos);
    EXPECT_NE(page.find("data-key=\"joy\""), std::string::npos);

    const std::string upgrade = "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: "
                                "dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n";
    const std::string origin = "Origin: http://" + authority_ + "\r\n";
    // In order: no secret, another path, a wrong secret of the same length, a path going on past
    // the secret, a wrong method, and a foreign Host. Then come three upgrades: without the
    // secret, from a foreign Origin, and with no Origin at all.
    const std::string forbidden[] = {
        "GET / HTTP/1.1\r\n" + host + "\r\n",
        "GET /favicon.ico HTTP/1.1\r\n" + host + "\r\n",
        "GET /" + secretText.substr(1) + "x HTTP/1.1\r\n" + host + "\r\n",
        "GET /" + secretText + "/../../etc/passwd HTTP/1.1\r\n" + host + "\r\n",
        "POST /" + secretText + " HTTP/1.1\r\n" + host + "Content-Length: 0\r\n\r\n",
        "GET /" + secretText + " HTTP/1.1\r\nHost: attacker.example\r\n\r\n",
        "GET /keys HTTP/1.1\r\n" + host + upgrade + origin + "\r\n",
        "GET /" + secretText + "/keys HTTP/1.1\r\n" + host + upgrade +
            "Origin: http://attacker.example\r\n\r\n",
        "GET /" + secretText + "/keys HTTP/1.1\r\n" + host + upgrade + "\r\n",
    };
    // The whole answer is compared, so it is the same to the byte for each entry and does not tell
    // which condition failed.
    for (const std::string& bytes : forbidden) {
        EXPECT_EQ(request(bytes),
                  "HTTP/1.1 403 Forbidden\r\nContent-Type: text/plain\r\nContent-Length: "
                  "0\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n")
            << bytes;
    }
    // A request line without its HTTP version, and a head 10 bytes over the limit, are malformed
    // rather than forbidden: 400, not 403. Both still count as refused, so the nine entries above
    // plus these two make 11.
    EXPECT_EQ(request("GET /" + secretText + "\r\n\r\n").rfind("HTTP/1.1 400 ", 0), 0u);
    EXPECT_EQ(request(std::string(RequestHead::maxBytes + 10, 'G')).rfind("HTTP/1.1 400 ", 0), 0u);
    EXPECT_EQ(server_->counts().refusedRequests, std::size(forbidden) + 2);
    EXPECT_FALSE(server_->hasController());

    // A WebSocket without the secret is refused before any upgrade.
    std::unique_ptr<Page> stranger = openPage("/keys");
    EXPECT_TRUE(runUntil([&] { return stranger->closed; }));
    EXPECT_FALSE(server_->hasController());
}

TEST_F(WebServerTest, APressAndAReleaseArriveAsTwoReportsInOrder) {
    std::unique_ptr<Page> page = controller();
    QJsonObject screen = page->received.front().value("screen").toObject();
    EXPECT_EQ(screen.value("port").toString(), "COM1");
    EXPECT_TRUE(screen.value("connected").toBool());
    EXPECT_TRUE(screen.value("reporting").toBool());
    EXPECT_TRUE(server_->hasController());

    page->send(message("1", true));
    page->send(message("1", false));
    ASSERT_TRUE(runUntil([&] { return reportCount() == 2; }));
    // Comparing the whole line shows the order of the two reports and also that nothing else was
    // written.
    EXPECT_EQ(line(), "\r\n+CKEV: 1,1\r\n\r\n+CKEV: 1,0\r\n");

    // Two fingers: two keys held at once, each reported down once and up once.
    page->send(message("up", true));
    page->send(message("joy", true));
    // A second press of a key already held. It must give no report, so these five messages make
    // four reports.
    page->send(message("up", true));
    page->send(message("joy", false));
    page->send(message("up", false));
    // Removes the two earlier reports so that counting starts at 0 again. The event loop has not
    // run since the five sends, so none of their reports can be lost here.
    line_.clear();
    ASSERT_TRUE(runUntil([&] { return reportCount() == 4; }));
    // Leaves time for a fifth report, which the comparison after it would then show.
    runFor(50);
    EXPECT_EQ(line(), "\r\n+CKEV: \x1b\x14,1\r\n\r\n+CKEV: :J,1\r\n\r\n+CKEV: :J,0\r\n"
                      "\r\n+CKEV: \x1b\x14,0\r\n");
}

TEST_F(WebServerTest, TheScreenFollowsThePhone) {
    std::unique_ptr<Page> page = controller();
    command("AT*EAM=\"Ruvelta\"");
    command("AT*EAID=1,2,\"Bluetooth Car Speed=3\",100");
    // Each command may bring a screen message of its own, so the wait looks at the newest message
    // until it shows both the dialog and the menu.
    ASSERT_TRUE(runUntil([&] {
        QJsonObject screen = page->received.back().value("screen").toObject();
        return screen.value("dialog").toString() == "Bluetooth Car Speed=3" &&
               screen.value("menu").toString() == "Ruvelta";
    }));
    // Only changes are sent: an AT that changes nothing sends nothing.
    std::size_t sent = page->received.size();
    command("AT");
    runFor(100);
    EXPECT_EQ(page->received.size(), sent);
}

TEST_F(WebServerTest, RefusesMalformedAndOversizedMessagesAndCountsThem) {
    std::unique_ptr<Page> page = controller();
    // In order: not JSON, no fields, an unknown key, `down` as text instead of a boolean, no
    // `down`, and a well-formed press made too long by its padding.
    const std::string bad[] = {
        "hello",
        "{}",
        R"({"key":"x","down":true})",
        R"({"key":"1","down":"yes"})",
        R"({"key":"1"})",
        R"({"key":"1","down":true,"pad":")" + std::string(100, 'x') + "\"}",
    };
    for (const std::string& text : bad) {
        page->send(text);
    }
    page->socket.sendBinaryMessage(QByteArray("\x01\x02", 2));
    // Six texts and one binary message make 7. The count is reached only when each of them has
    // been refused.
    ASSERT_TRUE(runUntil([&] { return server_->counts().refusedMessages == std::size(bad) + 1; }));
    page->send(message("5", true));
    // Exactly one report also shows that none of the refused messages pressed a key, the padded
    // press of 1 included.
    ASSERT_TRUE(runUntil([&] { return reportCount() == 1; })) << "still heard after bad input";
    EXPECT_FALSE(page->closed);

    // Larger than any frame the page may send: the connection goes, and the key comes up.
    page->send(R"({"key":")" + std::string(WebServer::maxFrameBytes, 'x') + "\"}");
    ASSERT_TRUE(runUntil([&] { return page->closed; }));
    EXPECT_EQ(page->socket.closeCode(), QWebSocketProtocol::CloseCodeTooMuchData);
    ASSERT_TRUE(runUntil([&] { return reportCount() == 2; }));
    EXPECT_NE(line().find("+CKEV: 5,0"), std::string::npos);
    EXPECT_TRUE(runUntil([&] { return !server_->hasController(); }));
    EXPECT_EQ(server_->counts().refusedMessages, std::size(bad) + 2);
}

TEST_F(WebServerTest, BoundsTheRateOfMessages) {
    std::unique_ptr<Page> page = controller();
    const int sent = 90;
    page->send(message("1", true));
    // Odd turns press 6 and even turns release it, so an accepted message changes the key's state
    // and gives a report. With the press of 1 that makes 90 messages.
    for (int i = 1; i < sent; ++i) {
        page->send(message("6", i % 2 == 1));
    }
    QElapsedTimer clock;
    clock.start();
    // A message ends as a report or as a refusal, so the sum reaches 90. Reports of keys let go of
    // by the server count too and can bring it there early; the 100 ms afterwards let the rest
    // arrive.
    ASSERT_TRUE(runUntil([&] {
        return server_->counts().refusedMessages + reportCount() >= static_cast<std::size_t>(sent);
    }));
    runFor(100);
    // At most the burst and what the rate allows while they came in, and the two keys let go
    // of at the first refusal: 1 comes up although the page never let go of it.
    std::size_t allowed =
        KeypadSession::messageBurst + KeypadSession::messagesPerSecond * clock.elapsed() / 1000 + 1;
    EXPECT_GE(server_->counts().refusedMessages, sent - allowed);
    EXPECT_LE(reportCount(), allowed + 2);
    EXPECT_NE(line().find("+CKEV: 1,0"), std::string::npos);
    EXPECT_FALSE(page->closed);

    // A page that goes on flooding is let go of.
    for (std::size_t i = 0; i < WebServer::maxRefusedMessages; ++i) {
        page->send("flood");
    }
    ASSERT_TRUE(runUntil([&] { return page->closed; }));
    EXPECT_EQ(page->socket.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
}

TEST_F(WebServerTest, OnePageHoldsTheKeypadAtATime) {
    std::unique_ptr<Page> first = controller();
    first->send(message("1", true));
    ASSERT_TRUE(runUntil([&] { return reportCount() == 1; }));

    std::unique_ptr<Page> second = openPage();
    ASSERT_TRUE(runUntil([&] { return second->closed; }));
    EXPECT_EQ(second->socket.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
    EXPECT_EQ(server_->counts().turnedAway, 1u);
    // Told the keypad is in use, and nothing of the screen.
    ASSERT_EQ(second->received.size(), 1u);
    // The whole object is compared, so a screen sent along with `in_use` would fail here.
    EXPECT_EQ(second->received.front(), QJsonObject({{"in_use", true}}));

    // The first page leaves while holding 1: 1 comes up, and the keypad is free again.
    first->socket.close();
    ASSERT_TRUE(runUntil([&] { return reportCount() == 2; }));
    EXPECT_EQ(line(), "\r\n+CKEV: 1,1\r\n\r\n+CKEV: 1,0\r\n");
    // The third page may join only once the server has let go of the first; opened earlier, it
    // could be turned away like the second.
    ASSERT_TRUE(runUntil([&] { return !server_->hasController(); }));
    std::unique_ptr<Page> third = controller();
    third->send(message("2", true));
    // The count runs on from the two reports of key 1, so the press of 2 is the third.
    ASSERT_TRUE(runUntil([&] { return reportCount() == 3; }));
}

// A masked text frame, as a client sends it.
QByteArray clientFrame(const std::string& text) {
    QByteArray frame;
    // The final-fragment bit 0x80 together with opcode 1, text.
    frame.append(char(0x81));
    // The mask bit with the length in the lower seven bits, a form that holds for texts of up to
    // 125 bytes. The press of 3 is 23 bytes long, which gives 0x97.
    frame.append(char(0x80 | text.size()));
    const char mask[4] = {0x11, 0x22, 0x33, 0x44};
    frame.append(mask, 4);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // WebSocket clients must mask what they send: byte i is combined with mask byte i modulo
        // 4, so byte 5 uses 0x22. The server undoes it with the four mask bytes sent just before.
        frame.append(char(text[i] ^ mask[i % 4]));
    }
    return frame;
}

TEST_F(WebServerTest, LetsGoOfAPageThatFallsSilent) {
    // A smartphone that left the network: it holds a key and then answers no ping.
    QTcpSocket socket;
    // A plain TCP socket is used because QWebSocket answers pings by itself and so would not fall
    // silent. The handshake and the frame are therefore written by hand.
    socket.connectToHost(QHostAddress::LocalHost, server_->port());
    ASSERT_TRUE(runUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    socket.write(QByteArray::fromStdString(
        "GET /" + secretText + "/keys HTTP/1.1\r\nHost: " + authority_ +
        "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: "
        "dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\nOrigin: http://" +
        authority_ + "\r\n\r\n"));
    // The frame may follow only when the upgrade is done and the page holds the keypad.
    ASSERT_TRUE(runUntil([&] { return server_->hasController(); }));
    socket.write(clientFrame(message("3", true)));
    ASSERT_TRUE(runUntil([&] { return reportCount() == 1; }));
    QElapsedTimer silent;
    silent.start();
    // Silence can be noticed only some time after the limit, so the wait allows two more ping
    // intervals and a second to spare. The check after it makes sure the page was not dropped too
    // early.
    ASSERT_TRUE(runUntil([&] { return !server_->hasController(); },
                         WebServer::silenceLimitMs + 2 * WebServer::pingIntervalMs + 1000));
    EXPECT_GE(silent.elapsed(), WebServer::silenceLimitMs);
    EXPECT_TRUE(runUntil([&] { return reportCount() == 2; }));
    EXPECT_EQ(line(), "\r\n+CKEV: 3,1\r\n\r\n+CKEV: 3,0\r\n");
}

TEST_F(WebServerTest, StopsWithThePhone) {
    std::unique_ptr<Page> page = controller();
    page->send(message("4", true));
    ASSERT_TRUE(runUntil([&] { return reportCount() == 1; }));
    // Only closes; the server object lives on until TearDown, so its effects on the key, the page
    // and the port can be watched from here.
    server_->close();
    EXPECT_TRUE(runUntil([&] { return reportCount() == 2; })) << "the held key comes up";
    EXPECT_TRUE(runUntil([&] { return page->closed; }));
    EXPECT_EQ(page->socket.closeCode(), QWebSocketProtocol::CloseCodeGoingAway);

    QTcpSocket late;
    bool refused = false;
    QObject::connect(&late, &QTcpSocket::errorOccurred, [&] { refused = true; });
    late.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(std::stoi(
                                                    authority_.substr(authority_.find(':') + 1))));
    EXPECT_TRUE(runUntil([&] { return refused; }));
    EXPECT_EQ(late.error(), QAbstractSocket::ConnectionRefusedError);
}

} // namespace
} // namespace phone_web

int main(int argc, char** argv) {
    // Must exist before the tests run, since Qt's sockets and the event loop that runUntil() turns
    // depend on it.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
