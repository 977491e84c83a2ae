// The keypad server on the loopback address, with a real WebSocket client, over a virtual
// phone on a pseudo-terminal whose other side this test reads as deskcar would.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <page_side.h>
#include <phone_tool/json_log.h>
#include <phone_tool/virtual_phone.h>
#include <phone_web/head_slots.h>
#include <phone_web/keypad_protocol.h>
#include <phone_web/web_secret.h>
#include <phone_web/web_server.h>
#include <pty.h>
#include <sys/socket.h>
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

const std::string secretText = "TestSecret-0123456789A";
constexpr int silenceLimitMs = KeypadServer::silenceLimitUs / 1000;
constexpr int pingIntervalMs = KeypadServer::pingIntervalUs / 1000;
constexpr int silentHeadMs = KeypadServer::silentHeadUs / 1000;
constexpr int graceMs = HeadSlots::silentGraceUs / 1000;

// Runs the event loop until `done`, or for 30 s at most: a guard against a hang, however busy
// the machine.
bool runUntil(const std::function<bool()>& done, int limitMs = 30000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void runFor(int ms) {
    // The condition never holds, so the whole time passes with events handled. Tests use this to
    // show that nothing more arrives, and ignore the false it returns.
    runUntil([] { return false; }, ms);
}

std::string message(const char* key, bool down) {
    // The s suffix makes the first operand a std::string, so that + joins text. For "1" and true
    // the result is {"key":"1","down":true}. The key is not escaped, so it must not contain a
    // quote or a backslash.
    return R"({"key":")"s + key + R"(","down":)" + (down ? "true" : "false") + "}";
}

// A page's WebSocket: it answers the challenge with its proof, seals what it sends and opens
// what it is sent; what it was sent, and how it was closed.
struct Page {
    QWebSocket socket;
    testing::PageSide side{secretText};
    bool challenged = false;
    std::vector<QJsonObject> received;
    bool closed = false;

    explicit Page(const QString& origin) : socket(origin) {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString& text) {
            if (!challenged) {
                challenged = true;
                std::optional<std::string> proof = side.proof(text.toStdString());
                EXPECT_TRUE(proof) << text.toStdString();
                socket.sendTextMessage(QString::fromStdString(proof.value_or("")));
                return;
            }
            std::optional<std::string> inner = side.open(text.toStdString());
            EXPECT_TRUE(inner) << text.toStdString();
            received.push_back(
                QJsonDocument::fromJson(QByteArray::fromStdString(inner.value_or(""))).object());
        });
        QObject::connect(&socket, &QWebSocket::disconnected, [this] { closed = true; });
    }
    void send(const std::string& text) {
        socket.sendTextMessage(QString::fromStdString(side.seal(text)));
    }
};

// The fixture declares a method that takes a RawClient, which is defined only after the fixture.
struct RawClient;

class WebServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
        termios raw{};
        ::tcgetattr(slave_, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(slave_, TCSANOW, &raw);
        ::fcntl(master_, F_SETFL, O_NONBLOCK);
        ::fcntl(slave_, F_SETFL, O_NONBLOCK);
        phone_ = std::make_unique<phone_tool::VirtualPhone>(master_, true, log_);
        ASSERT_TRUE(runUntil([this] { return phone_->connected(); }));
        command("ATE0");
        command("AT+CMER=3,2,0,0,0");
        ASSERT_TRUE(runUntil([this] { return line() == "ATE0\r\r\nOK\r\n\r\nOK\r\n"; }));
        line_.clear();

        server_ =
            std::make_unique<WebServer>(*phone_, "COM1", *WebSecret::fromText(secretText), log_);
        QString error;
        ASSERT_TRUE(server_->listen(QHostAddress::LocalHost, 0, error)) << error.toStdString();
        authority_ = "127.0.0.1:" + std::to_string(server_->port());
    }

    void TearDown() override {
        // The server works on a reference to the phone and the phone on the descriptors, so they
        // go in that order. The log is searched last, when it also holds what was written while
        // stopping.
        server_.reset();
        phone_.reset();
        ::close(slave_);
        ::close(master_);
        EXPECT_EQ(logText_.str().find(secretText), std::string::npos) << "the log holds the secret";
    }

    void command(const std::string& text) {
        // A carriage return ends an AT command. The bytes go in at deskcar's side of the line, and
        // the phone sees them only once the event loop runs.
        std::string bytes = text + "\r";
        ASSERT_EQ(::write(slave_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // Everything the phone has written to the line so far.
    const std::string& line() {
        char buffer[4096];
        ssize_t n;
        // The read gives -1 when the non-blocking line is empty, which ends the loop. The text
        // adds up over calls until a test clears line_.
        while ((n = ::read(slave_, buffer, sizeof buffer)) > 0) {
            line_.append(buffer, static_cast<std::size_t>(n));
        }
        return line_;
    }

    // Presses and releases both count: 1 down and 1 up make 2. The count covers everything since
    // line_ was last cleared, so later steps of a test expect running totals.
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
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server_->port());
        std::string response;
        bool closed = false;
        QObject::connect(&socket, &QTcpSocket::readyRead,
                         [&] { response += socket.readAll().toStdString(); });
        QObject::connect(&socket, &QTcpSocket::disconnected, [&] { closed = true; });
        EXPECT_TRUE(runUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
        socket.write(QByteArray::fromStdString(bytes));
        // The end of the answer is known by the server closing the connection, not by a length. A
        // request that is accepted as a WebSocket would stay open and fail here after 5 s.
        EXPECT_TRUE(runUntil([&] { return closed; })) << bytes;
        return response;
    }

    std::unique_ptr<Page> openPage(const std::string& path = "/keys") {
        auto page = std::make_unique<Page>(QString::fromStdString("http://" + authority_));
        page->socket.open(QUrl(QString::fromStdString("ws://" + authority_ + path)));
        return page;
    }

    // `client` made the controller; with a receive buffer, one that never reads.
    bool rawController(RawClient& client, int receiveBuffer = 0);

    std::unique_ptr<Page> controller() {
        std::unique_ptr<Page> page = openPage();
        // The first message shows that the server has taken this page as the controller. After
        // this, front() and back() of the received messages are valid.
        EXPECT_TRUE(runUntil([&] { return !page->received.empty(); }))
            << "a page that joins is sent the screen";
        return page;
    }

    int master_ = -1;
    int slave_ = -1;
    std::ostringstream logText_;
    // The log writes to the stream above it, so the stream has to be declared first.
    phone_tool::JsonLog log_{logText_};
    std::unique_ptr<phone_tool::VirtualPhone> phone_;
    std::unique_ptr<WebServer> server_;
    std::string authority_;
    std::string line_;
};

TEST_F(WebServerTest, ServesThePageAndItsWebSocketAndForbidsEverythingElse) {
    const std::string host = "Host: " + authority_ + "\r\n";
    std::string page = request("GET / HTTP/1.1\r\n" + host + "\r\n");
    EXPECT_EQ(page.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << page.substr(0, 200);
    EXPECT_NE(page.find("Cache-Control: no-store\r\n"), std::string::npos);
    EXPECT_NE(page.find("Referrer-Policy: no-referrer\r\n"), std::string::npos);
    EXPECT_NE(page.find("connect-src ws://" + authority_ + "/keys;"), std::string::npos);
    EXPECT_NE(page.find("<title>deskcar phone</title>"), std::string::npos);
    EXPECT_NE(page.find("data-key=\"joy\""), std::string::npos);

    const std::string upgrade = "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: "
                                "dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n";
    const std::string origin = "Origin: http://" + authority_ + "\r\n";
    const std::string forbidden[] = {
        "GET /" + secretText + " HTTP/1.1\r\n" + host + "\r\n",
        "GET /favicon.ico HTTP/1.1\r\n" + host + "\r\n",
        "GET /../../etc/passwd HTTP/1.1\r\n" + host + "\r\n",
        "POST / HTTP/1.1\r\n" + host + "Content-Length: 0\r\n\r\n",
        "GET / HTTP/1.1\r\nHost: attacker.example\r\n\r\n",
        "GET /" + secretText + "/keys HTTP/1.1\r\n" + host + upgrade + origin + "\r\n",
        "GET /keys HTTP/1.1\r\n" + host + upgrade + "Origin: http://attacker.example\r\n\r\n",
        "GET /keys HTTP/1.1\r\n" + host + upgrade + "\r\n",
    };
    for (const std::string& bytes : forbidden) {
        EXPECT_EQ(request(bytes),
                  "HTTP/1.1 403 Forbidden\r\nContent-Type: text/plain\r\nContent-Length: "
                  "0\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n")
            << bytes;
    }
    EXPECT_EQ(request("GET /\r\n\r\n").rfind("HTTP/1.1 400 ", 0), 0u);
    EXPECT_EQ(request(std::string(RequestHead::maxBytes + 10, 'G')).rfind("HTTP/1.1 400 ", 0), 0u);
    // At "/keys", but with a key that is not 16 bytes in base64.
    const std::string badKey =
        "GET /keys HTTP/1.1\r\n" + host +
        "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: x\r\n"
        "Sec-WebSocket-Version: 13\r\n" +
        origin + "\r\n";
    EXPECT_EQ(request(badKey).rfind("HTTP/1.1 400 Bad Request\r\n", 0), 0u);
    EXPECT_EQ(server_->status().refusedRequests, std::size(forbidden) + 3);
    EXPECT_FALSE(server_->hasController());

    // A WebSocket anywhere else is refused before any upgrade.
    std::unique_ptr<Page> stranger = openPage("/" + secretText + "/keys");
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

    // Both messages are sent without waiting between them, so the order of the reports rests on
    // the server keeping the order of the messages.
    page->send(message("1", true));
    page->send(message("1", false));
    ASSERT_TRUE(runUntil([&] { return reportCount() == 2; }));
    EXPECT_EQ(line(), "\r\n+CKEV: 1,1\r\n\r\n+CKEV: 1,0\r\n");

    // Two fingers: two keys held at once, each reported down once and up once.
    page->send(message("up", true));
    page->send(message("joy", true));
    // Up is already held, so this second press brings no report: five messages make four reports.
    page->send(message("up", true));
    page->send(message("joy", false));
    page->send(message("up", false));
    // This drops only the two reports already read. Those of the five messages above have not been
    // read yet.
    line_.clear();
    ASSERT_TRUE(runUntil([&] { return reportCount() == 4; }));
    // A fifth report, if the repeated press made one, would have time to show here.
    runFor(50);
    // Up goes out as the two bytes 1b 14 and joy as :J. Joy comes up first because it was let go
    // of first, although it was pressed second.
    EXPECT_EQ(line(), "\r\n+CKEV: \x1b\x14,1\r\n\r\n+CKEV: :J,1\r\n\r\n+CKEV: :J,0\r\n"
                      "\r\n+CKEV: \x1b\x14,0\r\n");
}

TEST_F(WebServerTest, TheScreenFollowsThePhone) {
    std::unique_ptr<Page> page = controller();
    command("AT*EAM=\"Ruvelta\"");
    command("AT*EAID=1,2,\"Bluetooth Car Speed=3\",100");
    // The two commands may reach the page as separate messages, so the wait is for a latest screen
    // that holds both values.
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
    ASSERT_TRUE(runUntil([&] { return server_->status().refusedMessages == std::size(bad) + 1; }));
    page->send(message("5", true));
    ASSERT_TRUE(runUntil([&] { return reportCount() == 1; })) << "still heard after bad input";
    EXPECT_FALSE(page->closed);

    // Larger than any frame the page may send: the connection goes, and the key comes up.
    page->send(R"({"key":")" + std::string(KeypadServer::maxFrameBytes, 'x') + "\"}");
    ASSERT_TRUE(runUntil([&] { return page->closed; }));
    EXPECT_EQ(page->socket.closeCode(), QWebSocketProtocol::CloseCodeTooMuchData);
    ASSERT_TRUE(runUntil([&] { return reportCount() == 2; }));
    EXPECT_NE(line().find("+CKEV: 5,0"), std::string::npos);
    EXPECT_TRUE(runUntil([&] { return !server_->hasController(); }));
    EXPECT_EQ(server_->status().refusedMessages, std::size(bad) + 2);
}

TEST_F(WebServerTest, BoundsTheRateOfMessages) {
    std::unique_ptr<Page> page = controller();
    const int sent = 90;
    page->send(message("1", true));
    for (int i = 1; i < sent; ++i) {
        page->send(message("6", i % 2 == 1));
    }
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(runUntil([&] {
        return server_->status().refusedMessages + reportCount() >= static_cast<std::size_t>(sent);
    }));
    runFor(100);
    // At most the burst and what the rate allows while they came in, and the two keys let go
    // of at the first refusal: 1 comes up although the page never let go of it.
    std::size_t allowed =
        KeypadSession::messageBurst + KeypadSession::messagesPerSecond * clock.elapsed() / 1000 + 1;
    EXPECT_GE(server_->status().refusedMessages, sent - allowed);
    EXPECT_LE(reportCount(), allowed + 2);
    EXPECT_NE(line().find("+CKEV: 1,0"), std::string::npos);
    EXPECT_FALSE(page->closed);

    // A page that goes on flooding is let go of.
    for (std::size_t i = 0; i < KeypadServer::maxRefusedMessages; ++i) {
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
    EXPECT_EQ(server_->status().turnedAway, 1u);
    // Told the keypad is in use, and nothing of the screen.
    ASSERT_EQ(second->received.size(), 1u);
    EXPECT_EQ(second->received.front(), QJsonObject({{"in_use", true}}));

    // The first page leaves while holding 1: 1 comes up, and the keypad is free again.
    first->socket.close();
    ASSERT_TRUE(runUntil([&] { return reportCount() == 2; }));
    EXPECT_EQ(line(), "\r\n+CKEV: 1,1\r\n\r\n+CKEV: 1,0\r\n");
    ASSERT_TRUE(runUntil([&] { return !server_->hasController(); }));
    std::unique_ptr<Page> third = controller();
    third->send(message("2", true));
    ASSERT_TRUE(runUntil([&] { return reportCount() == 3; }));
}

// A client's frame: masked, as RFC 6455 asks, unless told otherwise.
QByteArray clientFrame(const std::string& payload, std::uint8_t first = 0x81, bool masked = true) {
    QByteArray frame;
    frame.append(char(first));
    const char maskBit = masked ? char(0x80) : char(0);
    if (payload.size() < 126) {
        frame.append(char(maskBit | char(payload.size())));
    } else {
        frame.append(char(maskBit | 126));
        frame.append(char(payload.size() >> 8));
        frame.append(char(payload.size() & 0xFF));
    }
    const char mask[4] = {0x11, 0x22, 0x33, 0x44};
    if (masked) {
        frame.append(mask, 4);
    }
    for (std::size_t i = 0; i < payload.size(); ++i) {
        frame.append(masked ? char(payload[i] ^ mask[i % 4]) : payload[i]);
    }
    return frame;
}

// A WebSocket client written by hand on a TCP socket, for what a browser never does: go
// quiet without a word, leave the server's frames unread, break the protocol.
struct RawClient {
    QTcpSocket socket;
    QByteArray received;
    bool closed = false;
    testing::PageSide side{secretText};

    RawClient() {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { received += socket.readAll(); });
        QObject::connect(&socket, &QTcpSocket::disconnected, [this] { closed = true; });
    }
    // Connects from `from`, one of the loopback addresses; a receive buffer that is set stays
    // that small (the system no longer grows it).
    // `first` goes out with the connection, as a browser's head does.
    bool connect(quint16 port, const char* from = "127.0.0.1", int receiveBuffer = 0,
                 const QByteArray& first = {}) {
        socket.bind(QHostAddress(QString::fromLatin1(from)));
        if (receiveBuffer > 0) {
            ::setsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_RCVBUF,
                         &receiveBuffer, sizeof receiveBuffer);
            socket.setReadBufferSize(receiveBuffer);
        }
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (!first.isEmpty()) {
            socket.write(first);
        }
        return runUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; });
    }
    void write(const QByteArray& bytes) { socket.write(bytes); }
    void handshake(const std::string& authority) {
        write(QByteArray::fromStdString(
            "GET /keys HTTP/1.1\r\nHost: " + authority +
            "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: "
            "dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\nOrigin: http://" +
            authority + "\r\n\r\n"));
    }
    // The server's text messages so far, after its 101 answer.
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        qsizetype at = received.indexOf("\r\n\r\n");
        if (at < 0) {
            return out;
        }
        at += 4;
        while (at + 2 <= received.size()) {
            const auto opcode = static_cast<std::uint8_t>(received[at]) & 0x0F;
            qsizetype length = static_cast<std::uint8_t>(received[at + 1]);
            qsizetype head = 2;
            if (length == 126) {
                if (at + 4 > received.size()) {
                    break;
                }
                length = static_cast<std::uint8_t>(received[at + 2]) << 8 |
                         static_cast<std::uint8_t>(received[at + 3]);
                head = 4;
            }
            if (at + head + length > received.size()) {
                break;
            }
            if (opcode == 0x1) {
                out.push_back(received.mid(at + head, length).toStdString());
            }
            at += head + length;
        }
        return out;
    }
    // Answers the challenge, once it has come.
    bool prove() {
        if (!runUntil([&] { return !texts().empty(); })) {
            return false;
        }
        std::optional<std::string> proof = side.proof(texts().front());
        write(clientFrame(proof.value_or("")));
        return proof.has_value();
    }
    void sendSealed(const std::string& inner) { write(clientFrame(side.seal(inner))); }
};

bool WebServerTest::rawController(RawClient& client, int receiveBuffer) {
    if (!client.connect(server_->port(), "127.0.0.1", receiveBuffer)) {
        return false;
    }
    client.handshake(authority_);
    // Proven, and the screen it is sent as the controller has come.
    if (!client.prove() ||
        !runUntil([&] { return server_->hasController() && client.texts().size() >= 2; })) {
        return false;
    }
    if (receiveBuffer > 0) {
        QObject::disconnect(&client.socket, &QTcpSocket::readyRead, nullptr, nullptr);
    }
    return true;
}

TEST_F(WebServerTest, OnlyAProvenConnectionIsHeardOrToldOfTheKeypad) {
    std::unique_ptr<Page> owner = controller();
    // Connections that answer the challenge with anything but the proof: closed with 1008,
    // without a word of whether the keypad is in use, and nothing they sent is pressed.
    testing::PageSide otherSecret("AAAAAAAAAAAAAAAAAAAAAA");
    otherSecret.proof(R"({"challenge":"x"})");
    const std::string answers[] = {
        message("1", true),
        R"({"proof":"j-d3NdnwVnNC9_M5D4czJOcvre_2L3w836sJBzSgAcA"})",
        otherSecret.seal(message("1", true)),
    };
    for (const std::string& answer : answers) {
        RawClient client;
        ASSERT_TRUE(client.connect(server_->port()));
        client.handshake(authority_);
        ASSERT_TRUE(runUntil([&] { return client.received.contains("challenge"); }));
        client.received.clear();
        client.write(clientFrame(answer));
        ASSERT_TRUE(runUntil([&] { return client.received.contains("\x88"); })) << answer;
        QByteArray close = client.received.mid(client.received.indexOf("\x88"));
        EXPECT_EQ(close.mid(2, 2), QByteArray("\x03\xf0", 2)) << answer;
        EXPECT_FALSE(client.received.contains("in_use")) << answer;
    }
    EXPECT_EQ(reportCount(), 0u);
    EXPECT_EQ(server_->status().turnedAway, 0u);
    EXPECT_FALSE(owner->closed);
    owner->send(message("1", true));
    ASSERT_TRUE(runUntil([&] { return reportCount() == 1; })) << "the owner is still heard";
}

TEST_F(WebServerTest, AnswersTheHandshakeAsRfc6455Has) {
    RawClient client;
    ASSERT_TRUE(client.connect(server_->port()));
    client.handshake(authority_);
    ASSERT_TRUE(runUntil([&] { return client.received.contains("\r\n\r\n"); }));
    // The accept value of the RFC's own example key.
    EXPECT_TRUE(client.received.startsWith("HTTP/1.1 101 Switching Protocols\r\n"));
    // The value is the base64 of a SHA-1 over the key and a fixed text from the RFC, so it shows
    // that the server used the key it was sent.
    EXPECT_TRUE(client.received.contains("Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n"));
}

TEST_F(WebServerTest, LetsGoOfTheKeysOfAControllerThatGoesQuiet) {
    // A smartphone whose screen locked or whose network went: no close, no FIN; it holds two
    // keys, sends heartbeats for a while, and then nothing.
    RawClient client;
    ASSERT_TRUE(rawController(client));
    client.sendSealed(message("1", true));
    client.sendSealed(message("2", true));
    ASSERT_TRUE(runUntil([&] { return reportCount() == 2; }));
    QElapsedTimer held;
    held.start();
    while (held.elapsed() < 2 * KeypadSession::quietLimitUs / 1000) {
        client.sendSealed(KeypadProtocol::heartbeat);
        runFor(KeypadProtocol::heartbeatMs);
    }
    EXPECT_EQ(reportCount(), 2u) << "heartbeats keep the keys down";
    QElapsedTimer quiet;
    quiet.start();
    ASSERT_TRUE(runUntil([&] { return reportCount() == 4; }, 3000));
    EXPECT_GE(quiet.elapsed(), KeypadSession::quietLimitUs / 1000 - 300);
    EXPECT_LE(quiet.elapsed(), 1500);
    EXPECT_EQ(line(), "\r\n+CKEV: 1,1\r\n\r\n+CKEV: 2,1\r\n\r\n+CKEV: 1,0\r\n\r\n+CKEV: 2,0\r\n");
    EXPECT_TRUE(server_->hasController()) << "the page may still come back";
    EXPECT_NE(logText_.str().find("\"event\":\"web_quiet\""), std::string::npos);
}

TEST_F(WebServerTest, OnlyAnEchoOfItsOwnPingKeepsAControllerAlive) {
    // Pongs that nobody asked for, and pings, come; the phone's own pings go unanswered.
    RawClient client;
    ASSERT_TRUE(rawController(client));
    QElapsedTimer silent;
    silent.start();
    std::size_t sent = 0;
    ASSERT_TRUE(runUntil(
        [&] {
            if (silent.elapsed() > static_cast<qint64>(sent) * 250) {
                client.write(clientFrame(std::to_string(sent % 4), 0x8A));
                client.write(clientFrame("", 0x89));
                ++sent;
            }
            return !server_->hasController();
        },
        silenceLimitMs + 2 * pingIntervalMs + 1000));
    EXPECT_GE(silent.elapsed(), silenceLimitMs);
    // A client that echoes them stays.
    Page page(QString::fromStdString("http://" + authority_));
    page.socket.open(QUrl(QString::fromStdString("ws://" + authority_ + "/keys")));
    ASSERT_TRUE(runUntil([&] { return server_->hasController(); }));
    runFor(silenceLimitMs + pingIntervalMs);
    EXPECT_TRUE(server_->hasController());
    EXPECT_FALSE(page.closed);
}

TEST_F(WebServerTest, AnotherSecretHoldersFloodNeitherDelaysTheLetGoNorTakesTheKeypad) {
    // The rightful page holds 1 and goes quiet; meanwhile another holder of the secret proves
    // itself and floods 4 MiB of empty pongs, and a third floods without a proof.
    std::unique_ptr<Page> owner = controller();
    owner->send(message("1", true));
    ASSERT_TRUE(runUntil([&] { return reportCount() == 1; }));
    QElapsedTimer quiet;
    quiet.start();
    QByteArray pongs;
    while (pongs.size() < 4 << 20) {
        pongs += clientFrame("", 0x8A);
    }
    RawClient proven;
    ASSERT_TRUE(proven.connect(server_->port(), "127.0.0.2"));
    proven.handshake(authority_);
    ASSERT_TRUE(proven.prove());
    proven.write(pongs);
    RawClient unproven;
    ASSERT_TRUE(unproven.connect(server_->port(), "127.0.0.3"));
    unproven.handshake(authority_);
    unproven.write(pongs);
    ASSERT_TRUE(runUntil([&] { return reportCount() == 2; }, 5000));
    EXPECT_LE(quiet.elapsed(), 1500) << "the quiet page's key comes up on time";
    EXPECT_EQ(line(), "\r\n+CKEV: 1,1\r\n\r\n+CKEV: 1,0\r\n");
    ASSERT_TRUE(runUntil([&] { return proven.closed && unproven.closed; }));
    EXPECT_TRUE(server_->hasController());
    EXPECT_FALSE(owner->closed);
    EXPECT_EQ(server_->status().turnedAway, 1u);
    owner->send(message("2", true));
    ASSERT_TRUE(runUntil([&] { return reportCount() == 3; })) << "the owner still steers";
}

TEST_F(WebServerTest, DropsAControllerThatFloodsPingsOrLeavesItsFramesUnread) {
    // Pings count against the rate: a flood of them is refused, then let go of.
    RawClient pinger;
    ASSERT_TRUE(rawController(pinger));
    QByteArray flood;
    for (int i = 0; i < 1000; ++i) {
        flood += clientFrame(std::string(125, 'p'), 0x89);
    }
    pinger.write(flood);
    ASSERT_TRUE(runUntil([&] { return !server_->hasController(); }));
    EXPECT_GE(server_->status().refusedMessages, KeypadServer::maxRefusedMessages);
    // At most a pong for each ping the rate let in.
    EXPECT_LT(pinger.received.count(QByteArray("\x8a\x7d", 2)), KeypadSession::messageBurst + 5);

    // A controller that never reads while the phone's screen changes fast: what waits for it
    // is bounded, and it is dropped once that is passed.
    RawClient sleeper;
    ASSERT_TRUE(rawController(sleeper, 4096));
    const std::string text(480, 'm');
    int changes = 0;
    ASSERT_TRUE(runUntil(
        [&] {
            for (int i = 0; i < 20; ++i, ++changes) {
                command("AT*EAM=\"" + std::to_string(changes) + text + "\"");
            }
            line();
            line_.clear();
            return !server_->hasController();
        },
        20000))
        << changes << " screen changes";
    EXPECT_NE(logText_.str().find("\"event\":\"web_overrun\""), std::string::npos) << changes;
}

TEST_F(WebServerTest, ClosesOnAnUnmaskedFrame) {
    RawClient client;
    ASSERT_TRUE(rawController(client));
    client.received.clear();
    client.write(clientFrame(client.side.seal(message("7", true)), 0x81, false));
    ASSERT_TRUE(runUntil([&] { return client.received.contains("\x88"); }));
    // A close frame with 1002, protocol error.
    QByteArray close = client.received.mid(client.received.indexOf("\x88"));
    ASSERT_GE(close.size(), 4);
    EXPECT_EQ(close.mid(2, 2), QByteArray("\x03\xea", 2));
    EXPECT_TRUE(runUntil([&] { return client.closed; })) << "the connection ends";
    EXPECT_FALSE(server_->hasController());
    EXPECT_EQ(reportCount(), 0u) << "the unmasked key was not pressed";
}

TEST_F(WebServerTest, AFloodOfHeadsCannotKeepAPageOut) {
    const std::string page = "GET / HTTP/1.1\r\nHost: " + authority_ + "\r\n\r\n";
    // Another host holds more places than its share with heads that never end; one of ours
    // waits with its head half sent. Within their grace none makes way; past it, the next
    // ones from that host push out its own oldest.
    RawClient ours;
    ASSERT_TRUE(ours.connect(server_->port()));
    ours.write("GET /");
    std::vector<std::unique_ptr<RawClient>> flood;
    auto floodOnce = [&](std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            flood.push_back(std::make_unique<RawClient>());
            ASSERT_TRUE(flood.back()->connect(server_->port(), "127.0.0.2", 0, "GET /"));
        }
    };
    floodOnce(HeadSlots::defaultPerAddress + 3);
    runFor(graceMs + 100);
    floodOnce(3);
    ASSERT_TRUE(runUntil([&] { return flood[2]->closed; })) << "the flood's oldest made way";
    EXPECT_FALSE(flood.back()->closed);
    runFor(50);
    EXPECT_FALSE(ours.closed) << "another address's flood takes only its own places";
    EXPECT_EQ(request(page).rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    ours.write(QByteArray::fromStdString(page.substr(5)));
    ASSERT_TRUE(runUntil([&] { return ours.closed; }));
    EXPECT_TRUE(ours.received.startsWith("HTTP/1.1 200 OK\r\n"));

    // Connections of ours that send nothing keep no page out, and go.
    std::vector<std::unique_ptr<RawClient>> silentOnes;
    for (std::size_t i = 0; i < 4 * HeadSlots::defaultPerAddress; ++i) {
        silentOnes.push_back(std::make_unique<RawClient>());
        ASSERT_TRUE(silentOnes.back()->connect(server_->port()));
    }
    EXPECT_EQ(request(page).rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    ASSERT_TRUE(runUntil([&] { return silentOnes.front()->closed; }));

    // A connection that sends nothing is closed after about a second, once the system has
    // handed it over (it holds one that has sent nothing for about a second first).
    RawClient silent;
    ASSERT_TRUE(silent.connect(server_->port(), "127.0.0.3"));
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(runUntil([&] { return silent.closed; }, 10000));
    EXPECT_GE(clock.elapsed(), silentHeadMs - 100);
    EXPECT_TRUE(silent.received.isEmpty()) << "closed, not answered";
}

TEST_F(WebServerTest, SumsRepeatedLinesOfAKindEachSecond) {
    std::unique_ptr<Page> first = controller();
    std::vector<std::unique_ptr<Page>> turned;
    for (std::size_t i = 1; i <= 5; ++i) {
        turned.push_back(openPage());
        ASSERT_TRUE(runUntil([&] { return server_->status().turnedAway == i; }));
    }
    ASSERT_TRUE(
        runUntil([&] { return logText_.str().find("\"repeated\":4") != std::string::npos; }, 3000))
        << logText_.str();
    const std::string log = logText_.str();
    std::size_t lines = 0;
    for (std::size_t at = log.find("web_turned_away"); at != std::string::npos;
         at = log.find("web_turned_away", at + 1)) {
        ++lines;
    }
    EXPECT_EQ(lines, 2u) << log;
}

TEST_F(WebServerTest, StopsWithThePhone) {
    std::unique_ptr<Page> page = controller();
    page->send(message("4", true));
    ASSERT_TRUE(runUntil([&] { return reportCount() == 1; }));
    server_->close();
    // Closing the server leaves the phone running, so the release can still be written to the
    // line.
    EXPECT_TRUE(runUntil([&] { return reportCount() == 2; })) << "the held key comes up";
    EXPECT_TRUE(runUntil([&] { return page->closed; }));
    EXPECT_EQ(page->socket.closeCode(), QWebSocketProtocol::CloseCodeGoingAway);

    QTcpSocket late;
    bool refused = false;
    QObject::connect(&late, &QTcpSocket::errorOccurred, [&] { refused = true; });
    // The port is taken from the text saved in SetUp, from before the server closed.
    late.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(std::stoi(
                                                    authority_.substr(authority_.find(':') + 1))));
    EXPECT_TRUE(runUntil([&] { return refused; }));
    // A refusal, unlike a timeout, shows that nothing listens on the port any more.
    EXPECT_EQ(late.error(), QAbstractSocket::ConnectionRefusedError);
}

} // namespace
} // namespace phone_web

int main(int argc, char** argv) {
    // Qt's sockets and timers need an application object for their events, so it has to exist
    // before the first test and outlive the last.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
