// The whole keypad server on in-memory sockets and a virtual clock, driven by a script of
// connections: accepted from a few addresses, sending the page's request or the WebSocket's,
// proving themselves with the right proof, sending sealed keys and heartbeats, raw bytes or
// frames of any kind, closing; and time passing. Every read is cut three ways, and what the
// server sends, closes and reports must not depend on the cut. It never touches a connection
// it has closed or never had, never sends the secret, reports each key down once and up once,
// holds no key without a controller, and after closeAll holds nothing.
#include "lib/held_keys.h"
#include "lib/pieces.h"

#include <toolkit/crypto.h>

#include <phone_tool/phone_key.h>
#include <phone_web/keypad_auth.h>
#include <phone_web/keypad_server.h>
#include <phone_web/websocket_frames.h>

#include <array>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

using phone_tool::PhoneKey;
using phone_web::ConnectionId;
using phone_web::KeypadAuth;
using phone_web::KeypadServer;
using phone_web::WebSocketReader;
using Json = nlohmann::json;

// What the server did to one connection. Two runs agree only if the bytes and the way it ended are
// both equal, so a drop in one and a close after sending in the other count as a difference.
struct Connection {
    std::string sent;
    enum class End { Open, AfterSending, Dropped } end = End::Open;
    friend bool operator==(const Connection&, const Connection&) = default;
};

// Everything that must come out equal for all three cuts. The counts also hold the values seen
// after the previous step, which the next step checks against.
struct Run {
    // Entries are never erased: a closed connection stays here so that a late call on it is caught
    // and its bytes are still searched at the end.
    std::map<ConnectionId, Connection> connections;
    std::vector<std::pair<PhoneKey, bool>> keys;
    std::size_t refusedRequests = 0, refusedMessages = 0, turnedAway = 0;
    friend bool operator==(const Run&, const Run&) = default;
};

class Sockets : public KeypadServer::Sockets {
public:
    explicit Sockets(Run& run) : run_(run) {}
    void send(ConnectionId id, std::string_view bytes) override { open(id).sent += bytes; }
    // Zero, because send() takes the bytes at once and nothing ever queues. Unlike the other calls
    // it accepts a connection that has ended, as long as it was once accepted.
    std::size_t unsent(ConnectionId id) const override {
        const auto found = run_.connections.find(id);
        fuzz::check(found != run_.connections.end(), "asked only of a connection it has");
        return 0;
    }
    void closeAfterSending(ConnectionId id) override {
        open(id).end = Connection::End::AfterSending;
    }
    void drop(ConnectionId id) override { open(id).end = Connection::End::Dropped; }
    // Only checks that the connection is open; its bytes come from the receive lambda, whatever is
    // asked here.
    void readPending(ConnectionId id) override { open(id); }

private:
    // Every call that acts on a connection goes through this lookup, which aborts the run when the
    // id is unknown or its end is already set. A second close or drop therefore fails too.
    Connection& open(ConnectionId id) {
        const auto found = run_.connections.find(id);
        fuzz::check(found != run_.connections.end() && found->second.end == Connection::End::Open,
                    "nothing is asked of a connection closed or never accepted");
        return found->second;
    }
    Run& run_;
};

// The MAC in URL-safe base64 without padding. 32 bytes are 256 bits, which is 42 full characters
// and 4 bits over, so the text is 43 characters long.
std::string hmacText(std::string_view key, std::string_view message) {
    const std::array<std::uint8_t, 32> mac = toolkit::hmacSha256(key, message);
    std::string text;
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    // Only the lowest `held` bits count, at most 12 of them; older ones shift out of the top
    // harmlessly.
    std::uint32_t bits = 0;
    int held = 0;
    for (std::uint8_t b : mac) {
        bits = bits << 8 | b;
        held += 8;
        while (held >= 6) {
            held -= 6;
            text += alphabet[(bits >> held) & 0x3F];
        }
    }
    // The 4 bits left over are moved up by 2 so that zeros fill the last character.
    if (held > 0) {
        text += alphabet[(bits << (6 - held)) & 0x3F];
    }
    return text;
}

// Builds a client's frame from the unmasked one the library writes. `first` replaces the FIN and
// opcode byte, so the frame can be of any kind, valid or not.
std::string masked(std::uint8_t first, std::string_view payload) {
    std::string bytes = WebSocketReader::frame(WebSocketReader::Kind::Text, payload);
    // A payload under 126 bytes has its length in the second byte; a longer one adds two bytes,
    // which is enough up to 65535.
    const std::size_t head = payload.size() < 126 ? 2 : 4;
    bytes[0] = static_cast<char>(first);
    bytes[1] = static_cast<char>(bytes[1] | 0x80);
    const char mask[4] = {'\x2c', '\x9d', '\x41', '\xe0'};
    // The payload is masked before the mask is inserted, while it still begins at `head`; the mask
    // index counts from the payload's first byte.
    for (std::size_t k = head; k < bytes.size(); ++k) {
        bytes[k] = static_cast<char>(bytes[k] ^ mask[(k - head) % 4]);
    }
    bytes.insert(head, mask, 4);
    return bytes;
}

// This address and port are repeated in the Host and Origin lines that head() writes, so they must
// be changed together.
constexpr std::string_view local = "127.0.0.1";
constexpr std::uint16_t port = 8080;

std::string head(bool keys, std::string_view userAgent) {
    std::string text =
        std::string("GET ") + (keys ? "/keys" : "/") +
        " HTTP/1.1\r\nHost: 127.0.0.1:8080\r\nUser-Agent: " + std::string(userAgent) + "\r\n";
    if (keys) {
        text += "Upgrade: websocket\r\nConnection: Upgrade\r\nOrigin: http://127.0.0.1:8080\r\n"
                "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n";
    }
    return text + "\r\n";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Made once from a fixed formula (0xa7, 0x92, ...), so a saved input replays with the same
    // secret.
    static const phone_web::WebSecret secret = *phone_web::WebSecret::generate([](auto out) {
        for (std::size_t i = 0; i < out.size(); ++i) {
            out[i] = static_cast<std::uint8_t>(0xa7 ^ (i * 53));
        }
        return true;
    });
    fuzz::Reader header(data, size);
    const std::uint16_t seed = header.u16();
    const std::string_view script = header.rest();

    // One whole run from a fresh state. Whatever is not the cut itself must start the same each
    // time, or the runs would differ for a reason that is not the server's.
    auto play = [&](fuzz::Cut how) {
        Run run;
        Sockets sockets(run);
        fuzz::HeldKeys keys;
        // Starts again at 1 in each run, so the server draws the same random bytes under every
        // cut.
        std::uint32_t randomState = 1;
        auto random = [&randomState](std::span<std::uint8_t> out) {
            for (std::uint8_t& b : out) {
                randomState = randomState * 1103515245u + 12345u;
                b = static_cast<std::uint8_t>(randomState >> 16);
            }
            return true;
        };
        KeypadServer server(sockets, secret, toolkit::hmacSha256, toolkit::sha1, random,
                            {[&](PhoneKey key, bool pressed) {
                                 // Aborts on a repeated press or release, before the event joins
                                 // the ordered list that the cuts are compared by.
                                 keys.report(key, pressed);
                                 run.keys.emplace_back(key, pressed);
                             },
                             {},
                             {}},
                            {"COM9"});
        server.setPage("<!doctype html><title>keys</title>");
        std::map<ConnectionId, std::uint64_t> pageCounter;
        std::int64_t nowUs = 0;
        // Ids start at 1, which leaves 0 to mean that no connection is open.
        ConnectionId nextId = 1;
        std::uint16_t cutSeed = seed;

        auto openIds = [&run] {
            std::vector<ConnectionId> ids;
            for (const auto& [id, connection] : run.connections) {
                if (connection.end == Connection::End::Open) {
                    ids.push_back(id);
                }
            }
            return ids;
        };
        auto receive = [&](ConnectionId id, std::string_view bytes) {
            // Gives each call other piece lengths, in a sequence that the input's seed fixes.
            cutSeed = static_cast<std::uint16_t>(cutSeed * 31 + 7);
            for (std::string_view read : fuzz::cut(bytes, how, cutSeed)) {
                // The server may end the connection partway through the bytes; the rest is then
                // thrown away, as it must hear no more from it.
                if (run.connections.at(id).end != Connection::End::Open) {
                    break;
                }
                // The clock stands still between the pieces, so a finer cut adds polls but no
                // time. An empty text is one empty read when whole and no read otherwise, so an
                // empty read must change nothing.
                server.received(id, read, nowUs);
                server.poll(nowUs);
            }
        };
        auto challengeOf = [&run](ConnectionId id) -> std::string {
            const std::string& sent = run.connections.at(id).sent;
            const std::size_t at = sent.find(R"({"challenge":")");
            // The marker is 14 characters long and the challenge after it 43. Before one has been
            // sent the result is empty, and the proof or seal is then computed without it.
            return at == std::string::npos ? std::string() : sent.substr(at + 14, 43);
        };
        auto sealed = [&](ConnectionId id, const std::string& inner) {
            // Counts from 1 for each connection. The same number goes into the MAC and into the
            // message.
            const std::uint64_t n = ++pageCounter[id];
            const std::string mac =
                hmacText(secret.bytes(), std::string(KeypadAuth::pageLabel) + challengeOf(id) +
                                             "\n" + std::to_string(n) + "\n" + inner);
            return Json{{"n", n}, {"msg", inner}, {"mac", mac}}.dump();
        };

        fuzz::Reader input(script);
        while (!input.empty()) {
            // Each step takes an operation and an argument; a lone last byte gets the argument 0.
            // At least one byte is used up each time, so the loop ends.
            const std::uint8_t op = input.byte();
            const std::uint8_t arg = input.byte();
            const std::vector<ConnectionId> ids = openIds();
            const ConnectionId id = ids.empty() ? 0 : ids[arg % ids.size()];
            // Tested before the remainder is taken: 0xFF % 12 is 3 and 0xFE % 12 is 2, which would
            // otherwise be requests. The script goes on afterwards, so connections can be accepted
            // after a closeAll.
            if (op == 0xFF) {
                server.closeAll();
                fuzz::check(openIds().empty(), "after closeAll no connection is open");
                fuzz::check(!keys.anyDown(), "after closeAll no key is down");
                continue;
            }
            if (op == 0xFE) {
                server.setScreen({"", true, std::string(input.bytes(arg % 16)), "Speed=3", true});
                continue;
            }
            switch (op % 12) {
            case 0:
            case 1:
                if (ids.size() < 12) {
                    // The entry must exist before accepted() runs, since any call the server makes
                    // on the new id looks it up.
                    run.connections[nextId];
                    // Three addresses for up to twelve open connections, so several share one.
                    server.accepted(nextId++, "127.0.0." + std::to_string(2 + arg % 3),
                                    std::string(local), port, nowUs);
                    server.poll(nowUs);
                }
                break;
            case 2:
            case 3:
                if (id) {
                    receive(id, head(op % 12 == 2, arg & 1 ? "Android" : "iPhone"));
                }
                break;
            case 4:
                if (id) {
                    const std::string proof = hmacText(
                        secret.bytes(), std::string(KeypadAuth::proofLabel) + challengeOf(id));
                    receive(id, masked(0x81, Json{{"proof", proof}}.dump()));
                }
                break;
            case 5:
            case 6:
                if (id) {
                    const PhoneKey key =
                        phone_tool::allPhoneKeys[arg % std::size(phone_tool::allPhoneKeys)];
                    // The argument's top bit says down or up; the whole argument also picks the
                    // connection and the key.
                    const std::string inner =
                        Json{{"key", phone_tool::keyName(key)}, {"down", (arg & 0x80) != 0}}.dump();
                    receive(id, masked(0x81, sealed(id, inner)));
                }
                break;
            case 7:
                if (id) {
                    receive(id, masked(0x81, sealed(id, R"({"alive":true})")));
                }
                break;
            case 8:
                if (id) {
                    receive(id, input.bytes(input.byte() % 64));
                }
                break;
            case 9:
                if (id) {
                    // Read in its own statement, so that it comes before the length and the
                    // payload in the script.
                    const std::uint8_t first = input.byte();
                    receive(id, masked(first, input.bytes(input.byte() % 40)));
                }
                break;
            case 10:
                if (id) {
                    // This does not mark the entry as ended; only the server's own close or drop
                    // does.
                    server.peerClosed(id, nowUs);
                    server.poll(nowUs);
                }
                break;
            default: {
                // Time passes, and what falls due in it runs when it falls due.
                const std::int64_t until = nowUs + std::int64_t{arg} * 25'000;
                while (std::optional<std::int64_t> due = server.nextDueUs()) {
                    if (*due > until) {
                        break;
                    }
                    // Something may already be overdue; the clock then stays where it is and never
                    // runs backwards.
                    nowUs = std::max(nowUs, *due);
                    server.poll(nowUs);
                    // A shell polls again at nextDueUs(): one still due would spin it.
                    const std::optional<std::int64_t> after = server.nextDueUs();
                    fuzz::check(!after || *after > nowUs, "what falls due is done when polled");
                }
                nowUs = until;
                server.poll(nowUs);
                break;
            }
            }
            const KeypadServer::Status& status = server.status();
            fuzz::check(status.controller || !keys.anyDown(),
                        "no key is down without a controller");
            fuzz::check(status.refusedRequests >= run.refusedRequests &&
                            status.refusedMessages >= run.refusedMessages &&
                            status.turnedAway >= run.turnedAway,
                        "the counts only grow");
            run.refusedRequests = status.refusedRequests;
            run.refusedMessages = status.refusedMessages;
            run.turnedAway = status.turnedAway;
        }
        // The script may have ended with a closeAll of its own, so a second one in a row must also
        // hold.
        server.closeAll();
        fuzz::check(openIds().empty() && !keys.anyDown() && !server.status().controller,
                    "after closeAll nothing is held");
        for (const auto& [id, connection] : run.connections) {
            fuzz::check(connection.sent.find(secret.text()) == std::string::npos &&
                            connection.sent.find(secret.bytes()) == std::string::npos,
                        "the secret is never sent");
        }
        return run;
    };
    fuzz::sameForEveryCut(play);
    return 0;
}
