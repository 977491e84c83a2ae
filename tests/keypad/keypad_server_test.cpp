// The keypad page's server as an engine: fake sockets that record what is sent and closed, and
// the test's own clock.
#include "page_side.h"

#include <gtest/gtest.h>
#include <phone_web/head_slots.h>
#include <phone_web/keypad_server.h>
#include <phone_web/request_head.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace phone_web {
namespace {

using namespace std::string_literals;
using phone_tool::PhoneKey;
using testing::clientFrame;
using testing::PageSide;

// The fixture dereferences what WebSecret::fromText makes of this without checking it, so the text
// has to stay one that parses. The server and every PageSide that should be let in share it.
const std::string secretText = "TestSecret-0123456789Q";

// Sockets are kept by id and never erased, so a test can still look at what was sent after a close
// or a drop. Entries appear on first use through operator[]. An id can be closed or dropped once,
// and nothing may be sent to it afterwards; the EXPECTs below fail the running test if the server
// breaks that order.
struct FakeSockets : KeypadServer::Sockets {
    struct Socket {
        std::string sent;
        bool closing = false; // closed after sending
        bool dropped = false;
        bool reads = true;   // what is sent leaves at once
        std::string pending; // what the system holds and has not handed over
    };

    void send(ConnectionId id, std::string_view bytes) override {
        Socket& socket = sockets[id];
        EXPECT_FALSE(socket.closing || socket.dropped) << "sent to " << id << " after its close";
        socket.sent += bytes;
    }
    // Being const, this looks the id up with at(), which throws for an id that has no entry yet.
    // With reads off, everything sent so far counts as unsent, including what went out before the
    // flag was cleared.
    std::size_t unsent(ConnectionId id) const override {
        const Socket& socket = sockets.at(id);
        return socket.reads ? 0 : socket.sent.size();
    }
    void closeAfterSending(ConnectionId id) override {
        Socket& socket = sockets[id];
        EXPECT_FALSE(socket.closing || socket.dropped) << id << " closed twice";
        socket.closing = true;
    }
    void drop(ConnectionId id) override {
        Socket& socket = sockets[id];
        EXPECT_FALSE(socket.closing || socket.dropped) << id << " closed twice";
        socket.dropped = true;
    }
    // Calls back into the server before returning, as a shell does when it finds bytes waiting, so
    // received() runs inside whichever server call asked for this.
    void readPending(ConnectionId id) override {
        // Taken out before the server is called: if received() leads back here for the same id, it
        // finds nothing and the bytes are not delivered twice.
        std::string bytes = std::move(sockets[id].pending);
        // A moved-from string has an unspecified value, so it is emptied explicitly.
        sockets[id].pending.clear();
        if (!bytes.empty()) {
            (*server)->received(id, bytes, *now);
        }
    }
    bool open(ConnectionId id) const {
        // An id without an entry counts as open, since the server has neither sent to it nor
        // closed it. find() is used so that asking does not create the entry.
        auto found = sockets.find(id);
        return found == sockets.end() || (!found->second.closing && !found->second.dropped);
    }

    std::map<ConnectionId, Socket> sockets;
    // Points at the fixture's own pointer and clock, both set in its constructor's body. They are
    // read at the time of the call, so readPending always passes the current time.
    KeypadServer** server = nullptr;
    const std::int64_t* now = nullptr;
};

// 0x81 is the FIN bit with opcode 1: a whole text message in one frame.
std::string text(std::string_view payload) {
    return clientFrame(0x81, payload);
}

// One frame as the server wrote it, with the FIN bit already taken off the opcode.
struct ServerFrame {
    std::uint8_t opcode;
    std::string payload;
};

// The server's frames after its 101 answer.
std::vector<ServerFrame> framesOf(const std::string& sent) {
    std::vector<ServerFrame> frames;
    // The HTTP head ends at its first blank line and the frames follow directly. Without a blank
    // line nothing has been answered yet, and there are no frames.
    std::size_t at = sent.find("\r\n\r\n");
    if (at == std::string::npos) {
        return frames;
    }
    at += 4;
    // A frame needs at least its two header bytes; a single trailing byte ends the loop.
    while (at + 2 <= sent.size()) {
        std::uint8_t opcode = static_cast<std::uint8_t>(sent[at]) & 0x0F;
        // A server's frames are not masked, so the second byte is the plain length, with no mask
        // bit to strip and no mask key to skip.
        std::size_t length = static_cast<std::uint8_t>(sent[at + 1]);
        at += 2;
        // 126 means that the real length follows in two bytes, high byte first: 0x01 0x00 gives 1
        // << 8 | 0 = 256.
        if (length == 126) {
            length =
                static_cast<std::uint8_t>(sent[at]) << 8 | static_cast<std::uint8_t>(sent[at + 1]);
            at += 2;
        }
        // substr stops at the end of the string, so a frame cut short comes back with a shorter
        // payload, and the step past it then ends the loop.
        frames.push_back({opcode, sent.substr(at, length)});
        at += length;
    }
    return frames;
}

std::string key(const char* name, bool down) {
    // The s suffix makes the first piece a std::string; without it, two char pointers would be
    // added, which does not compile. key("1", true) gives {"key":"1","down":true}.
    return R"({"key":")"s + name + R"(","down":)" + (down ? "true" : "false") + "}";
}

// Drives one KeypadServer by hand: connect() and send() play the network, runUntil() plays the
// shell's timer, and the members below collect what the server does. The clock moves only when a
// test moves it, so limits can be checked to the microsecond.
class KeypadServerTest : public ::testing::Test {
protected:
    KeypadServerTest() {
        sockets.server = &serverPointer;
        sockets.now = &now;
    }

    // The address the page is served on.
    const std::string authority = "127.0.0.1:8080";

    // Ids count up from 1 and are not reused within a test. The local address and port given to
    // accepted() must agree with `authority`, because the server compares the Host of a request
    // with them.
    ConnectionId connect(const char* from = "127.0.0.1") {
        const ConnectionId id = nextId++;
        server.accepted(id, from, "127.0.0.1", 8080, now);
        return id;
    }
    void send(ConnectionId id, std::string_view bytes) { server.received(id, bytes, now); }
    // Moves the clock on to `until`, running what falls due on the way as a shell would.
    void runUntil(std::int64_t until) {
        // The count is bounded so that a server which keeps naming the same due time fails the
        // test instead of hanging it.
        for (int turns = 0; turns < 100000; ++turns) {
            std::optional<std::int64_t> due = server.nextDueUs();
            // Strictly later than `until`: work due exactly then is still run by the loop. Once
            // nothing is left, the clock lands on `until` and one last poll is made there.
            if (!due || *due > until) {
                now = until;
                server.poll(now);
                return;
            }
            // A due time may already lie behind the clock, when a test moved `now` itself; max
            // keeps time from running backwards.
            now = std::max(now, *due);
            server.poll(now);
        }
        FAIL() << "nextDueUs() does not move on";
    }
    void runFor(std::int64_t us) { runUntil(now + us); }

    std::string pageRequest() const { return "GET / HTTP/1.1\r\nHost: " + authority + "\r\n\r\n"; }
    // Host and Origin both name the served address, as a browser on the keypad page would send
    // them. The User-Agent line is left out altogether when the argument is empty.
    std::string upgradeRequest(const std::string& userAgent = "") const {
        return "GET /keys HTTP/1.1\r\nHost: " + authority +
               "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: "
               "dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\nOrigin: http://" +
               authority + "\r\n" + (userAgent.empty() ? "" : "User-Agent: " + userAgent + "\r\n") +
               "\r\n";
    }
    // The server's text messages to `id`, in order, the challenge first.
    std::vector<std::string> texts(ConnectionId id) {
        std::vector<std::string> out;
        // operator[] makes an empty socket for an id the server has not touched, which yields an
        // empty list and not an error.
        for (const ServerFrame& frame : framesOf(sockets.sockets[id].sent)) {
            if (frame.opcode == 0x1) {
                out.push_back(frame.payload);
            }
        }
        return out;
    }
    // The code of the first close frame that carries one, read high byte first: 0x03 0xE8 gives 3
    // << 8 | 232 = 1000. Empty when the server has sent no such frame.
    std::optional<std::uint16_t> closeCode(ConnectionId id) {
        for (const ServerFrame& frame : framesOf(sockets.sockets[id].sent)) {
            if (frame.opcode == 0x8 && frame.payload.size() >= 2) {
                return static_cast<std::uint16_t>(static_cast<std::uint8_t>(frame.payload[0]) << 8 |
                                                  static_cast<std::uint8_t>(frame.payload[1]));
            }
        }
        return std::nullopt;
    }
    // An upgraded connection whose proof `page` has made, not yet sent.
    std::pair<ConnectionId, std::string> challenged(PageSide& page, const char* from = "127.0.0.1",
                                                    const std::string& userAgent = "") {
        ConnectionId id = connect(from);
        send(id, upgradeRequest(userAgent));
        std::vector<std::string> sent = texts(id);
        // EXPECT and not ASSERT, because ASSERT may only be used in a function that returns void.
        // The fallbacks below keep a failure here from reading an empty vector or an empty
        // optional.
        EXPECT_EQ(sent.size(), 1u);
        std::optional<std::string> proof = page.proof(sent.empty() ? "" : sent.front());
        EXPECT_TRUE(proof);
        return {id, proof.value_or("")};
    }
    // Sends the proof but does not check the outcome, so it also serves tests in which the server
    // turns the page away.
    ConnectionId join(PageSide& page, const char* from = "127.0.0.1",
                      const std::string& userAgent = "") {
        auto [id, proof] = challenged(page, from, userAgent);
        send(id, text(proof));
        return id;
    }
    // Sealing moves the page's counter on, so each sealed message has to be sent once and in the
    // order it was made; one that is sealed and not sent leaves a gap the server refuses.
    void sendSealed(ConnectionId id, PageSide& page, const std::string& inner) {
        send(id, text(page.seal(inner)));
    }
    // Presses minus releases over the whole test, whichever keys they were: 1 down, 2 down, 1 up
    // gives 1. It runs on across connections, so a key left down by an earlier controller would
    // show in later counts.
    std::size_t held() const {
        std::size_t down = 0;
        for (const auto& [key, pressed] : keys) {
            down = pressed ? down + 1 : down - 1;
        }
        return down;
    }

    // In microseconds: ten seconds, so that no time a test computes starts from zero.
    std::int64_t now = 10'000'000;
    FakeSockets sockets;
    std::vector<std::pair<PhoneKey, bool>> keys;
    std::vector<std::string> logs;
    int changes = 0;
    // Counts up with each byte handed out, which makes the challenges repeatable from run to run
    // yet different from one connection to the next within a test.
    std::uint8_t nextRandom = 1;
    bool randomFails = false;
    ConnectionId nextId = 1;
    // Declared after the members that it and its callbacks use: members are built in order and
    // destroyed in reverse, so the sockets, key list, logs and counter exist for the server's
    // whole life.
    KeypadServer server{sockets,
                        *WebSecret::fromText(secretText),
                        testing::hostHmac(),
                        testing::hostSha1(),
                        [this](std::span<std::uint8_t> out) {
                            // The buffer is filled even when the source is set to fail, so the
                            // server can learn of the failure from the returned false and from
                            // nothing else.
                            for (std::uint8_t& b : out) {
                                b = nextRandom++;
                            }
                            return !randomFails;
                        },
                        {[this](PhoneKey key, bool pressed) { keys.emplace_back(key, pressed); },
                         [this] { ++changes; },
                         [this](std::string_view kind, std::string_view detail) {
                             logs.push_back(std::string(kind) + " " + std::string(detail));
                         }},
                        {"COM9"}};
    // Initialised after the server itself; the fixture's constructor hands its address to the
    // sockets.
    KeypadServer* serverPointer = &server;
};

// The root path is answered with the page and the connection then closed. Every other request in
// the table gets an empty refusal and is counted.
TEST_F(KeypadServerTest, ServesThePageAtTheRootAndForbidsEverythingElse) {
    server.setPage("<title>deskcar phone</title>");
    // In pieces, as a slow network brings it.
    ConnectionId page = connect();
    const std::string request = pageRequest();
    // One byte for each read, so the server has to gather the head over many calls and answer only
    // when its blank line is complete.
    for (char c : request) {
        send(page, std::string(1, c));
    }
    // Stays valid while other connections are added, because a std::map does not move its
    // elements.
    const std::string& served = sockets.sockets[page].sent;
    // rfind with position 0 can match only at the start, so this is a test for a prefix; the same
    // form is used throughout.
    EXPECT_EQ(served.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << served;
    // The length is that of the page set above: 7 for the opening tag, 13 for the text and 8 for
    // the closing tag make 28.
    for (const char* field : {"Cache-Control: no-store\r\n", "Referrer-Policy: no-referrer\r\n",
                              "Content-Length: 28\r\n", "connect-src ws://127.0.0.1:8080/keys;",
                              "frame-ancestors 'none'"}) {
        EXPECT_NE(served.find(field), std::string::npos) << field;
    }
    EXPECT_TRUE(served.ends_with("\r\n\r\n<title>deskcar phone</title>"));
    EXPECT_TRUE(sockets.sockets[page].closing);

    const std::string host = "Host: " + authority + "\r\n";
    // The leading space is cut off by substr(1) below, so the rest starts with the line end that
    // follows the status.
    const std::string refusal = " \r\nContent-Type: text/plain\r\nContent-Length: 0\r\n"
                                "Cache-Control: no-store\r\nConnection: close\r\n\r\n";
    // A head that parses but asks for something not offered gets 403: another path, the secret as
    // a path, a Host other than the served address, or /keys without an upgrade. One that cannot
    // be used gets 400: no HTTP version, too many bytes without an end, or an upgrade key
    // shortened from 24 characters to 21.
    const struct {
        std::string bytes;
        std::string status;
    } refused[] = {
        {"GET /" + secretText + " HTTP/1.1\r\n" + host + "\r\n", "403 Forbidden"},
        {"GET /favicon.ico HTTP/1.1\r\n" + host + "\r\n", "403 Forbidden"},
        {"GET / HTTP/1.1\r\nHost: attacker.example\r\n\r\n", "403 Forbidden"},
        {"GET /keys HTTP/1.1\r\n" + host + "\r\n", "403 Forbidden"},
        {"GET / HTTP/1.1\r\nHost: x\r\n\r\n", "403 Forbidden"},
        {"GET /\r\n\r\n", "400 Bad Request"},
        {std::string(RequestHead::maxBytes + 10, 'G'), "400 Bad Request"},
        {upgradeRequest().replace(upgradeRequest().find("dGhl"), 4, "x"), "400 Bad Request"},
    };
    for (const auto& c : refused) {
        ConnectionId id = connect();
        send(id, c.bytes);
        std::string expected = "HTTP/1.1 " + c.status + refusal.substr(1);
        EXPECT_EQ(sockets.sockets[id].sent, expected) << c.bytes.substr(0, 60);
        EXPECT_TRUE(sockets.sockets[id].closing);
        // Dropped at once: whatever it sends next is not read, let alone answered.
        send(id, pageRequest());
        EXPECT_EQ(sockets.sockets[id].sent, expected);
    }
    // One for each row of the table. Neither the page that was served nor the requests sent after
    // a refusal add to it.
    EXPECT_EQ(server.status().refusedRequests, std::size(refused));
    EXPECT_FALSE(server.status().controller);
    // A page built with the hashes of its own script and style allows only those.
    server.setPage(KeypadPage{"<p>", "'sha256-c2NyaXB0'", "'sha256-c3R5bGU='"});
    ConnectionId built = connect();
    send(built, pageRequest());
    EXPECT_NE(sockets.sockets[built].sent.find("script-src 'sha256-c2NyaXB0'; style-src "
                                               "'sha256-c3R5bGU='; img-src data:;"),
              std::string::npos);
    EXPECT_TRUE(sockets.sockets[built].sent.ends_with("\r\n\r\n<p>"));

    // The secret stands after the #, a part of the address that browsers keep to themselves and do
    // not put in a request.
    EXPECT_EQ(server.pageAddress("192.168.1.20", 8080), "http://192.168.1.20:8080/#" + secretText);
    // An IPv6 address needs brackets here, since its own colons could not be told from the one
    // before the port.
    EXPECT_EQ(server.pageAddress("fe80::1", 80), "http://[fe80::1]:80/#" + secretText);
}

TEST_F(KeypadServerTest, AnIpv6ConnectionNamesItsHostInBrackets) {
    ConnectionId id = nextId++;
    server.accepted(id, "::1", "::1", 8080, now);
    send(id, "GET / HTTP/1.1\r\nHost: [::1]:8080\r\n\r\n");
    EXPECT_EQ(sockets.sockets[id].sent.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    EXPECT_NE(sockets.sockets[id].sent.find("connect-src ws://[::1]:8080/keys;"),
              std::string::npos);
}

TEST_F(KeypadServerTest, UpgradesAndChallengesAndOnlyAProofMakesAController) {
    // This connection is left owing its proof while the others below are refused. The clock stands
    // still meanwhile, so its full time is still ahead when the timeout is checked.
    ConnectionId id = connect();
    send(id, upgradeRequest());
    const std::string& sent = sockets.sockets[id].sent;
    EXPECT_EQ(sent.rfind("HTTP/1.1 101 Switching Protocols\r\n", 0), 0u);
    // The accept value of RFC 6455's own example key.
    EXPECT_NE(sent.find("Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n"),
              std::string::npos);
    std::vector<std::string> challenge = texts(id);
    ASSERT_EQ(challenge.size(), 1u);
    EXPECT_EQ(challenge.front().rfind(R"({"challenge":")", 0), 0u) << challenge.front();
    EXPECT_EQ(challenge.front().size(), R"({"challenge":""})"s.size() + 43);

    // Anything but the proof first closes with 1008, and tells nothing of the keypad.
    PageSide wrongSecret("AAAAAAAAAAAAAAAAAAAAAA");
    PageSide page(secretText);
    // Functions and not ready bytes, because some of these messages depend on the challenge of the
    // connection they are sent on. Each is the first thing its connection says after the upgrade.
    const std::function<std::string(const std::string&)> firsts[] = {
        [&](const std::string& c) { return text(*wrongSecret.proof(c)); },
        [&](const std::string& c) {
            // Called for what it does to the page and not for its result: these tests seal only
            // after a proof has been made. The message is then properly sealed, but comes where
            // the proof should.
            page.proof(c);
            return text(page.seal(key("1", true)));
        },
        [&](const std::string&) { return text(R"({"key":"1","down":true})"); },
        [&](const std::string&) { return clientFrame(0x89, "ping"); },
        [&](const std::string&) { return clientFrame(0x82, "\x01"); },
        [&](const std::string&) {
            // The proof of another connection's challenge: a replay.
            PageSide other(secretText);
            return text(
                *other.proof(R"({"challenge":"AQIDBAUGBwgJCgsMDQ4PEBESExQVFhcYGRobHB0eHyA"})"));
        },
    };
    std::size_t refused = server.status().refusedRequests;
    // Each turn uses a new connection, since the one before it has been closed. The refusal count
    // must rise by exactly one a turn.
    for (const auto& first : firsts) {
        ConnectionId other = connect();
        send(other, upgradeRequest());
        send(other, first(texts(other).at(0)));
        EXPECT_EQ(closeCode(other), 1008);
        EXPECT_TRUE(sockets.sockets[other].closing);
        EXPECT_EQ(texts(other).size(), 1u) << "only the challenge";
        EXPECT_EQ(server.status().refusedRequests, ++refused);
    }
    EXPECT_FALSE(server.status().controller);

    // The proof not given within its time.
    runFor(KeypadAuth::proofTimeoutUs - 1);
    EXPECT_FALSE(closeCode(id));
    runFor(1);
    EXPECT_EQ(closeCode(id), 1008);
    EXPECT_EQ(server.status().refusedRequests, ++refused);

    // The right proof, from an Android phone.
    server.setScreen({"ignored", true, "Ruvelta", "Speed=3", true});
    PageSide owner(secretText);
    ConnectionId controller =
        join(owner, "127.0.0.2", "Mozilla/5.0 (Linux; Android 14; Pixel 8) Chrome/120.0 Mobile");
    EXPECT_TRUE(server.status().controller);
    EXPECT_EQ(server.status().controllerDevice, "Android phone 127.0.0.2");
    std::vector<std::string> told = texts(controller);
    // The challenge, and then the screen, sent as soon as the page joins without waiting for a
    // change.
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(owner.open(told[1]),
              R"({"screen":{"connected":true,"dialog":"Speed=3","menu":"Ruvelta","port":"COM9",)"
              R"("reporting":true}})");
    EXPECT_EQ(logs.back(), "web_controller:joined 127.0.0.2");
}

// First keys pressed in the ordinary way, then six messages that must be refused. A refusal lets
// go of the keys but does not end the connection.
TEST_F(KeypadServerTest, SealedMessagesPressKeysAndForgedOrReplayedOnesLetGo) {
    PageSide page(secretText);
    ConnectionId id = join(page);
    sendSealed(id, page, key("1", true));
    sendSealed(id, page, key("2", true));
    sendSealed(id, page, key("1", false));
    EXPECT_EQ(keys,
              (std::vector<std::pair<PhoneKey, bool>>{
                  {PhoneKey::Digit1, true}, {PhoneKey::Digit2, true}, {PhoneKey::Digit1, false}}));
    // Key 2 is still down here. The loop below asserts that one key is held after its own press,
    // which would be two if this close had not let go of it.
    send(id, clientFrame(0x88, ""));
    EXPECT_EQ(closeCode(id), 1000) << "a close without a code is answered with 1000";

    // Each refused, on a page that holds a key: the key comes up, and the page stays.
    std::string captured;
    // Each message is made only when it is needed. The replay reads `captured` by reference and so
    // sees the message of the current turn, not the empty string it holds now.
    const struct {
        const char* what;
        std::function<std::string(PageSide&)> message;
    } refusals[] = {
        {"a replay of this connection's own", [&](PageSide&) { return captured; }},
        {"not sealed", [](PageSide&) { return key("4", true); }},
        {"a counter that skips",
         [](PageSide& own) {
             // Sealed and thrown away: it uses up a count, so the next message arrives one further
             // on than the server expects.
             own.seal(key("5", true));
             return own.seal(key("5", true));
         }},
        {"a forged MAC",
         [](PageSide&) {
             PageSide forger("AAAAAAAAAAAAAAAAAAAAAA");
             forger.proof(R"({"challenge":"x"})");
             return forger.seal(key("6", true));
         }},
        {"a message of the last connection", [&](PageSide&) { return page.seal(key("6", true)); }},
        {"over the sealed bound",
         [](PageSide&) { return std::string(KeypadAuth::maxSealedBytes + 1, ' '); }},
    };
    std::size_t refused = 0;
    for (const auto& c : refusals) {
        PageSide own(secretText);
        ConnectionId controller = join(own);
        // Kept before it is sent. The first sending presses 7 and is accepted; the same bytes sent
        // again are the replay in the first row.
        captured = own.seal(key("7", true));
        send(controller, text(captured));
        ASSERT_EQ(held(), 1u) << c.what;
        send(controller, text(c.message(own)));
        EXPECT_EQ(held(), 0u) << c.what << ": every key let go";
        EXPECT_EQ(server.status().refusedMessages, ++refused) << c.what;
        EXPECT_TRUE(server.status().controller) << c.what;
        // 0x03 0xE8 is code 1000. The controller has to leave before the next turn, or that turn's
        // page would be turned away.
        send(controller, clientFrame(0x88, "\x03\xe8"));
        ASSERT_FALSE(server.status().controller);
    }
}

TEST_F(KeypadServerTest, TheServersMessagesAreSealedInOrderAndSentOnlyWhenTheyChange) {
    // Set before the page joins, so that the screen sent on joining is known and the calls below
    // differ from it or repeat it on purpose.
    server.setScreen({"", false, "", "", false});
    PageSide page(secretText);
    ConnectionId id = join(page);
    server.setScreen({"", true, "", "", false});
    // The same screen again, which must send nothing. The three screens are the one on joining,
    // the one above and the one below.
    server.setScreen({"", true, "", "", false});
    server.setScreen({"", true, "Ruvelta", "", true});
    std::vector<std::string> sent = texts(id);
    ASSERT_EQ(sent.size(), 4u) << "the challenge and three screens";
    // Opened in the order they were sent, starting after the challenge, which is not sealed.
    for (std::size_t i = 1; i < sent.size(); ++i) {
        std::optional<std::string> inner = page.open(sent[i]);
        ASSERT_TRUE(inner) << sent[i];
        EXPECT_EQ(inner->rfind(R"({"screen":)", 0), 0u);
    }
}

TEST_F(KeypadServerTest, WhatCameWithAProofThatJoinsIsRead) {
    // A page whose proof and first keys come in one read, even cut inside a frame.
    PageSide page(secretText);
    auto [id, proof] = challenged(page);
    // Sealed one after another: each takes the next count.
    std::string bytes = text(proof);
    for (const auto& [name, down] : {std::pair{"1", true}, {"2", true}, {"1", false}}) {
        bytes += text(page.seal(key(name, down)));
    }
    // Five bytes into the first key's frame. A masked frame has at least six bytes before its
    // payload, so the cut falls before the payload begins.
    const std::size_t cut = text(proof).size() + 5;
    // The proof makes this a controller in the middle of a read. The five bytes left over must be
    // kept and joined with the next read, or the frames after them would be misread.
    send(id, bytes.substr(0, cut));
    send(id, bytes.substr(cut));
    EXPECT_TRUE(server.status().controller);
    EXPECT_EQ(keys,
              (std::vector<std::pair<PhoneKey, bool>>{
                  {PhoneKey::Digit1, true}, {PhoneKey::Digit2, true}, {PhoneKey::Digit1, false}}));
}

// A page with the right secret is still turned away while another holds the keypad. It is told so
// in a sealed message, and nothing it sent after its proof is acted on.
TEST_F(KeypadServerTest, OneControllerAtATimeAndTheOtherIsDroppedAtOnce) {
    PageSide first(secretText);
    ConnectionId owner = join(first);
    sendSealed(owner, first, key("1", true));

    // A second holder of the secret: its proof, and in the same read a key and a flood.
    PageSide second(secretText);
    auto [id, proof] = challenged(second);
    // The key is correctly sealed and would press 9 if the server read on past the proof.
    std::string flood = text(proof) + text(second.seal(key("9", true)));
    for (int i = 0; i < 1000; ++i) {
        flood += clientFrame(0x8A, "");
    }
    send(id, flood);
    std::vector<std::string> told = texts(id);
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(second.open(told[1]), R"({"in_use":true})");
    EXPECT_EQ(closeCode(id), 1008);
    EXPECT_TRUE(sockets.sockets[id].closing);
    EXPECT_EQ(server.status().turnedAway, 1u);
    EXPECT_EQ(server.status().refusedMessages, 0u) << "its flood was never read";
    // Sent again to a connection that is already closing: it must press nothing, count nothing and
    // cause no second close, which FakeSockets would report.
    send(id, flood);
    EXPECT_EQ(keys, (std::vector<std::pair<PhoneKey, bool>>{{PhoneKey::Digit1, true}}));

    // The first leaves holding 1: 1 comes up, and the next page holds the keypad.
    send(owner, clientFrame(0x88, "\x03\xe8"));
    EXPECT_EQ(closeCode(owner), 1000) << "answered with its own code";
    EXPECT_EQ(held(), 0u);
    EXPECT_FALSE(server.status().controller);
    PageSide third(secretText);
    ConnectionId next = join(third);
    EXPECT_TRUE(server.status().controller);
    sendSealed(next, third, key("2", true));
    EXPECT_EQ(held(), 1u);
    // The order matters: the second page is logged as turned away and never as joined, and the
    // owner's leaving comes before the third page's joining.
    EXPECT_EQ(logs, (std::vector<std::string>{
                        "web_controller:joined 127.0.0.1", "web_turned_away 127.0.0.1",
                        "web_controller:left 127.0.0.1", "web_controller:joined 127.0.0.1"}));
}

TEST_F(KeypadServerTest, LetsGoOfAQuietControllersKeysAfterASecond) {
    PageSide page(secretText);
    ConnectionId id = join(page);
    sendSealed(id, page, key("1", true));
    // Twelve steps of a quarter second hold the key for three seconds, longer than the quiet
    // limit, with each heartbeat starting that limit anew.
    for (int i = 0; i < 12; ++i) {
        runFor(250'000);
        sendSealed(id, page, KeypadProtocol::heartbeat);
    }
    EXPECT_EQ(held(), 1u) << "heartbeats keep the key down";
    // The last heartbeat was sent at this very time, so the limit is measured from here: one
    // microsecond before it the key is down, and at it the key is up.
    const std::int64_t lastHeard = now;
    runUntil(lastHeard + KeypadSession::quietLimitUs - 1);
    EXPECT_EQ(held(), 1u);
    runUntil(lastHeard + KeypadSession::quietLimitUs);
    EXPECT_EQ(held(), 0u);
    EXPECT_EQ(logs.back(), "web_quiet 127.0.0.1");
    EXPECT_TRUE(server.status().controller) << "the page may press again";
}

TEST_F(KeypadServerTest, OnlyAnEchoOfItsOwnPingKeepsAControllerAlive) {
    PageSide page(secretText);
    ConnectionId id = join(page);
    const std::int64_t joined = now;
    // Pongs nobody asked for, pings and heartbeats, within the rate: none is an echo.
    while (server.status().controller && now < joined + 20'000'000) {
        runFor(250'000);
        send(id, clientFrame(0x8A, "0123456789abcdef") + clientFrame(0x89, "") +
                     text(page.seal(KeypadProtocol::heartbeat)));
    }
    EXPECT_FALSE(server.status().controller);
    // Frames kept arriving until the end, so the silence meant here is that of missing echoes. The
    // drop may come up to one ping interval after the limit.
    EXPECT_GT(now - joined, KeypadServer::silenceLimitUs);
    EXPECT_LE(now - joined, KeypadServer::silenceLimitUs + KeypadServer::pingIntervalUs);
    EXPECT_TRUE(sockets.sockets[id].dropped);
    EXPECT_EQ(server.status().refusedMessages, 0u);

    // One that echoes every ping stays; each ping is new.
    PageSide echoing(secretText);
    ConnectionId other = join(echoing);
    std::vector<std::string> pings;
    // Kept across turns, so each frame is looked at once and each ping echoed once, though the
    // list is built anew from the start every time.
    std::size_t read = 0;
    for (int i = 0; i < 20; ++i) {
        runFor(1'000'000);
        std::vector<ServerFrame> frames = framesOf(sockets.sockets[other].sent);
        for (; read < frames.size(); ++read) {
            if (frames[read].opcode == 0x9) {
                pings.push_back(frames[read].payload);
                send(other, clientFrame(0x8A, frames[read].payload));
            }
        }
    }
    EXPECT_TRUE(server.status().controller);
    // Twenty seconds bring ten pings, one every two seconds. The set below has as many entries
    // only if no payload was used twice, so an old echo cannot answer a later ping.
    EXPECT_EQ(pings.size(), 10u);
    EXPECT_EQ(std::set<std::string>(pings.begin(), pings.end()).size(), pings.size());
}

TEST_F(KeypadServerTest, UnaskedPongsEmptyFragmentsAndPingsCountAgainstTheRate) {
    // `before` opens what `frame` needs: the empty fragments continue a text message begun without
    // its FIN bit, and as none of them ends it, it never becomes a message.
    const struct {
        const char* what;
        std::string frame;
        std::string before;
    } floods[] = {
        {"pongs nobody asked for", clientFrame(0x8A, ""), ""},
        {"pings", clientFrame(0x89, ""), ""},
        {"empty fragments", clientFrame(0x00, ""), clientFrame(0x01, "")},
    };
    for (const auto& c : floods) {
        PageSide page(secretText);
        ConnectionId id = join(page);
        sendSealed(id, page, key("1", true));
        // The server's count runs on over the three floods, so each is measured from where it
        // starts.
        const std::size_t refused = server.status().refusedMessages;
        // Within the rate: nothing refused, and the key stays down.
        std::string within = c.before;
        for (int i = 0; i < 20; ++i) {
            within += c.frame;
        }
        send(id, within);
        EXPECT_EQ(server.status().refusedMessages, refused) << c.what;
        EXPECT_EQ(held(), 1u) << c.what;
        // 4 MiB in the shell's turns: the key is let go of at the first refusal, the flooder
        // after maxRefusedMessages, and what comes after that is never read.
        std::string turn;
        // Fills one turn with whole frames up to the bound, so no frame is cut between two reads.
        while (turn.size() + c.frame.size() <= KeypadServer::maxReadPerTurn) {
            turn += c.frame;
        }
        // 4u << 20 is 4,194,304 bytes. The clock moves a millisecond a turn but poll() is not
        // called, so letting go and closing must come from reading alone.
        for (std::size_t fed = 0; fed < 4u << 20; fed += turn.size()) {
            send(id, turn);
            now += 1000;
        }
        EXPECT_EQ(held(), 0u) << c.what;
        EXPECT_EQ(closeCode(id), 1008) << c.what;
        // Exactly the maximum and no more, though far more frames are fed: reading stops at the
        // refusal that closes the connection.
        EXPECT_EQ(server.status().refusedMessages, refused + KeypadServer::maxRefusedMessages)
            << c.what;
        EXPECT_FALSE(server.status().controller) << c.what;
        // Made into a string so that the texts are compared and not two pointers.
        if (std::string(c.what) == "pings") {
            std::size_t pongs = 0;
            for (const ServerFrame& frame : framesOf(sockets.sockets[id].sent)) {
                pongs += frame.opcode == 0xA;
            }
            // The key's press took one place of the burst.
            EXPECT_EQ(pongs, KeypadSession::messageBurst - 1) << "a pong for each let in";
        }
    }
}

TEST_F(KeypadServerTest, AFloodFromAnotherSecretHolderDoesNotDelayTheLetGo) {
    PageSide page(secretText);
    ConnectionId owner = join(page);
    sendSealed(owner, page, key("1", true));
    const std::int64_t quietFrom = now;
    // While the owner is quiet, another holder of the secret floods every millisecond from
    // new connections: pongs, pings, empty fragments, with its proof first or without.
    std::string flood;
    while (flood.size() < KeypadServer::maxReadPerTurn - 20) {
        flood += clientFrame(0x8A, "") + clientFrame(0x89, "") + clientFrame(0x01, "") +
                 clientFrame(0x00, "");
    }
    while (held() > 0 && now < quietFrom + 3'000'000) {
        PageSide intruder(secretText);
        auto [id, proof] = challenged(intruder, "127.0.0.5");
        // The owner has id 1 and the others count on from 2: even ones give their proof and are
        // turned away, odd ones start with the flood and fail for want of a proof.
        send(id, (id % 2 == 0 ? text(proof) : "") + flood);
        send(id, flood);
        std::optional<std::int64_t> due = server.nextDueUs();
        ASSERT_TRUE(due);
        // Steps a millisecond at a time but stops at an earlier due time, so the let-go can be
        // checked for equality below and not just to the nearest step.
        now = std::min(*due, now + 1000);
        server.poll(now);
    }
    EXPECT_EQ(held(), 0u);
    EXPECT_EQ(now - quietFrom, KeypadSession::quietLimitUs);
    EXPECT_TRUE(server.status().controller);
    // The flood never belonged to a controller, so none of it counts as a refused message.
    EXPECT_EQ(server.status().refusedMessages, 0u);
}

TEST_F(KeypadServerTest, ControllerThatDoesNotReadIsDroppedPastTheBound) {
    PageSide page(secretText);
    ConnectionId id = join(page, "127.0.0.3");
    sendSealed(id, page, key("4", true));
    // From here unsent() reports everything sent on this connection, as if its peer had stopped
    // reading.
    sockets.sockets[id].reads = false;
    for (int i = 0; i < 2000 && server.status().controller; ++i) {
        // The number makes each screen differ from the last; an unchanged one would not be sent,
        // and nothing would pile up.
        server.setScreen({"", true, std::to_string(i) + std::string(40, 'm'), "", true});
    }
    EXPECT_FALSE(server.status().controller);
    EXPECT_TRUE(sockets.sockets[id].dropped);
    // The bound may be passed by the message that reveals it, hence the small allowance.
    EXPECT_LE(sockets.sockets[id].sent.size(), KeypadServer::maxUnsentBytes + 512);
    EXPECT_EQ(held(), 0u);
    // Second from the end, because one more line is logged after it as the controller goes.
    EXPECT_EQ(logs[logs.size() - 2], "web_overrun 127.0.0.3");
}

TEST_F(KeypadServerTest, OversizedFramesCloseAndBrokenFramesTooAfterTheirMessages) {
    PageSide page(secretText);
    ConnectionId id = join(page);
    sendSealed(id, page, key("5", true));
    // One byte over the frame bound is enough. 1009 is WebSocket's code for a message too big, and
    // the key held at the time comes up.
    send(id, clientFrame(0x81, std::string(KeypadServer::maxFrameBytes + 1, 'x')));
    EXPECT_EQ(closeCode(id), 1009);
    EXPECT_EQ(held(), 0u);
    EXPECT_EQ(server.status().refusedMessages, 1u);

    PageSide next(secretText);
    ConnectionId other = join(next);
    // A text frame of two bytes without the mask bit. A client must mask its frames, so this is a
    // protocol error, closed with 1002.
    std::string unmasked = "\x81\x02hi";
    // In one read: the good message before the broken frame still has to press its key.
    send(other, text(next.seal(key("6", true))) + unmasked);
    EXPECT_EQ(closeCode(other), 1002);
    EXPECT_EQ(keys.back(), std::make_pair(PhoneKey::Digit6, false))
        << "pressed, then let go as the connection went";
}

TEST_F(KeypadServerTest, SilentConnectionsAreClosedAndSlowHeadsCutOff) {
    // Neither finishes its head, but one has sent nothing and the other eight bytes. The first is
    // dropped early without an answer or a count; the second gets longer, and then a 408 that
    // counts as refused.
    ConnectionId silent = connect();
    ConnectionId slow = connect();
    send(slow, "GET / HT");
    runFor(KeypadServer::silentHeadUs - 1);
    EXPECT_TRUE(sockets.open(silent));
    runFor(1);
    EXPECT_TRUE(sockets.sockets[silent].dropped);
    EXPECT_TRUE(sockets.sockets[silent].sent.empty()) << "closed, not answered";
    EXPECT_EQ(server.status().refusedRequests, 0u);
    EXPECT_TRUE(sockets.open(slow));
    // With the time already run, this adds up to exactly headTimeoutUs since both connected.
    runFor(KeypadServer::headTimeoutUs - KeypadServer::silentHeadUs);
    EXPECT_EQ(sockets.sockets[slow].sent.rfind("HTTP/1.1 408 Request Timeout\r\n", 0), 0u);
    EXPECT_EQ(server.status().refusedRequests, 1u);
    // With both connections gone no timer may be left, or a shell would wake for nothing.
    EXPECT_FALSE(server.nextDueUs());
}

TEST_F(KeypadServerTest, SilentConnectionsMakeWayFirstAndAWholeHeadIsServedBeforeAnyoneGoes) {
    server.setPage("page");
    // Ours has sent half its head; the page's own address then floods silent connections
    // that reconnect the moment they are dropped: 200 within their grace, then 200 more.
    ConnectionId ours = connect();
    send(ours, "GET / HTTP/1.1\r\n");
    std::vector<ConnectionId> flood;
    for (int i = 0; i < 200; ++i) {
        flood.push_back(connect());
    }
    EXPECT_TRUE(std::all_of(flood.begin(), flood.end(), [&](ConnectionId id) {
        return sockets.open(id);
    })) << "within their grace, none made way";
    // Takes the first 200 past their grace, so that the next arrivals may push them out.
    runFor(HeadSlots::silentGraceUs);
    for (int i = 0; i < 200; ++i) {
        connect();
    }
    EXPECT_TRUE(sockets.open(ours)) << "those that sent nothing made way";
    EXPECT_TRUE(sockets.sockets[flood.back()].dropped);
    // Completes the head begun before the flood, which shows that its first half was kept.
    send(ours, "Host: " + authority + "\r\n\r\n");
    EXPECT_EQ(sockets.sockets[ours].sent.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    EXPECT_EQ(server.status().refusedRequests, 0u) << "silent ones are closed, not refused";
    // Lets the remaining silent connections run out, so the page loads below start with free
    // places.
    runFor(KeypadServer::silentHeadUs);

    // Ten page loads, each the oldest of its address's places when the flood's next
    // connection comes past its grace, its head already with the system: each is served,
    // none dropped, and only then does anyone make way.
    for (int load = 0; load < 10; ++load) {
        ConnectionId page = connect();
        std::vector<ConnectionId> before;
        // Starts at 1 because the page itself has taken the first place; after this the address
        // has no place left.
        for (std::size_t i = 1; i < HeadSlots::defaultPerAddress; ++i) {
            before.push_back(connect());
        }
        // Held by the system and not yet given to the server, which must ask for it through
        // readPending before deciding who makes way.
        sockets.sockets[page].pending = pageRequest();
        runFor(HeadSlots::silentGraceUs);
        connect();
        EXPECT_EQ(sockets.sockets[page].sent.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << load;
        EXPECT_FALSE(sockets.sockets[page].dropped) << load;
        // Answering the page frees its place, so the new connection fits and the next oldest need
        // not go.
        EXPECT_TRUE(sockets.open(before.front())) << "the place the page left was taken";
        runFor(KeypadServer::silentHeadUs);
    }
    // An upgraded connection that owes its proof outlasts the flood until the shell reads it.
    PageSide page(secretText);
    auto [id, proof] = challenged(page);
    sockets.sockets[id].pending = text(proof);
    for (int i = 0; i < 16; ++i) {
        connect();
    }
    runFor(HeadSlots::silentGraceUs);
    for (int i = 0; i < 16; ++i) {
        connect();
    }
    ASSERT_TRUE(sockets.open(id));
    // The shell's ordinary read. That the connection was still open until now shows that owing a
    // proof is not treated like sending nothing.
    sockets.readPending(id);
    EXPECT_TRUE(server.status().controller);
}

TEST_F(KeypadServerTest, AFloodFromThePagesOwnAddressCannotTakeThePlaceOfAnAnsweredPage) {
    // The page's own address floods silent connections that reconnect the moment they are
    // dropped, and slow heads; the page has been answered, and its proof is still on its way
    // (a round trip and the page's reckoning) while hundreds of the flood pass.
    for (int i = 0; i < 8; ++i) {
        send(connect(), "GET / HT");
    }
    PageSide page(secretText);
    auto [id, proof] = challenged(page);
    // The clock does not move here, so no timeout can end the page's connection; it could be lost
    // only by making way. Every third of the flood sends part of a head.
    for (int i = 0; i < 500; ++i) {
        ConnectionId next = connect();
        if (i % 3 == 0) {
            send(next, "GET / HT");
        }
    }
    ASSERT_TRUE(sockets.open(id)) << "it made way for heads still coming";
    send(id, text(proof));
    EXPECT_TRUE(server.status().controller);
}

// Each stage of a connection ends in its own way: upgraded ones, proven or not, get a close frame
// with 1001, while one still at its head is dropped.
TEST_F(KeypadServerTest, GoingAwayClosesEveryConnectionAndLetsGo) {
    PageSide page(secretText);
    ConnectionId owner = join(page);
    sendSealed(owner, page, key("4", true));
    ConnectionId head = connect();
    PageSide waiting(secretText);
    ConnectionId unproven = challenged(waiting).first;
    server.closeAll();
    EXPECT_EQ(closeCode(owner), 1001);
    EXPECT_EQ(closeCode(unproven), 1001);
    EXPECT_TRUE(sockets.sockets[head].dropped);
    EXPECT_EQ(held(), 0u);
    EXPECT_FALSE(server.status().controller);
    // After closeAll() the server takes nobody in: a new connection is dropped as it arrives, and
    // no timer is started for it.
    ConnectionId late = connect();
    EXPECT_TRUE(sockets.sockets[late].dropped);
    EXPECT_FALSE(server.nextDueUs());
}

TEST_F(KeypadServerTest, TellsOfEveryChangeOfStatus) {
    // Only a rise is checked, since one event may report more than one change.
    int seen = changes;
    ConnectionId bad = connect();
    send(bad, "GET /x HTTP/1.1\r\n\r\n");
    EXPECT_GT(changes, seen);
    seen = changes;
    PageSide page(secretText);
    join(page, "127.0.0.1", "Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X)");
    EXPECT_GT(changes, seen);
    EXPECT_EQ(server.status().controllerDevice, "iPhone 127.0.0.1");
    seen = changes;
    PageSide other(secretText);
    // The iPhone's page holds the keypad, so this one is turned away, and that alone must be
    // reported as a change.
    join(other, "127.0.0.1", "<script>alert(1)</script>");
    EXPECT_GT(changes, seen);
    EXPECT_EQ(server.status().turnedAway, 1u);
}

TEST_F(KeypadServerTest, NoRandomSourceNoChallenge) {
    // Without random bytes there can be no challenge, so the upgrade is answered with 503 and no
    // WebSocket is opened.
    randomFails = true;
    ConnectionId id = connect();
    send(id, upgradeRequest());
    EXPECT_EQ(sockets.sockets[id].sent.rfind("HTTP/1.1 503 ", 0), 0u);
    EXPECT_FALSE(server.status().controller);
}

} // namespace
} // namespace phone_web
