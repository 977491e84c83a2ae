// The keypad page's messages as the phone receives them: frames built from the input, their
// bytes cut three ways, each message handed to the session at its own time. The session's
// outcomes and the keys it reports must not depend on the cut; a key is reported down once
// and up once; nothing stays down once the page is quiet for the limit. Every text is also
// given to the message parser, whose key messages, written out again, read back the same,
// and the screen the phone sends reads back as the bytes it was made of.
#include "lib/held_keys.h"
#include "lib/pieces.h"

#include <phone_web/keypad_protocol.h>
#include <phone_web/keypad_session.h>
#include <phone_web/rate_limit.h>
#include <phone_web/websocket_frames.h>

#include <array>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

using phone_tool::PhoneKey;
using phone_web::KeypadProtocol;
using phone_web::KeypadSession;
using phone_web::WebSocketReader;
using Kind = WebSocketReader::Kind;

struct Event {
    int outcome; // a KeypadSession::Outcome, or -1 for a key the quiet limit let go
    PhoneKey key;
    bool pressed;
    friend bool operator==(const Event&, const Event&) = default;
};

struct Heard {
    std::vector<Event> events;
    std::size_t refused;
    friend bool operator==(const Heard&, const Heard&) = default;
};

std::uint8_t opcodeOf(Kind kind) {
    switch (kind) {
    case Kind::Ping:
        return 0x9;
    case Kind::Pong:
        return 0xA;
    case Kind::Binary:
        return 0x2;
    default:
        return 0x1;
    }
}

// A frame as a page sends it: `first` is its head's first byte (FIN and opcode).
std::string frame(std::uint8_t first, std::string_view payload) {
    std::string bytes = WebSocketReader::frame(Kind::Text, payload);
    const std::size_t head = payload.size() < 126 ? 2 : 4;
    bytes[0] = static_cast<char>(first);
    bytes[1] = static_cast<char>(bytes[1] | 0x80);
    const char mask[4] = {'\x13', '\x57', '\x9b', '\xdf'};
    for (std::size_t k = head; k < bytes.size(); ++k) {
        bytes[k] = static_cast<char>(bytes[k] ^ mask[(k - head) % 4]);
    }
    bytes.insert(head, mask, 4);
    return bytes;
}

void checkParser(std::string_view text) {
    const std::optional<KeypadProtocol::KeyMessage> key = KeypadProtocol::parse(text);
    const bool heartbeat = KeypadProtocol::isHeartbeat(text);
    fuzz::check(!(key && heartbeat), "a text is a key message or a heartbeat, not both");
    fuzz::check(!(key || heartbeat) || text.size() <= KeypadProtocol::maxMessageBytes,
                "a message over the bound is refused");
    if (key) {
        const std::string written =
            nlohmann::json{{"key", phone_tool::keyName(key->key)}, {"down", key->down}}.dump();
        const std::optional<KeypadProtocol::KeyMessage> again = KeypadProtocol::parse(written);
        fuzz::check(again && again->key == key->key && again->down == key->down,
                    "a key message written out reads back the same");
    }
}

void checkScreen(std::string_view bytes) {
    KeypadProtocol::Screen screen;
    const std::size_t third = bytes.size() / 3;
    screen.port = std::string(bytes.substr(0, third));
    screen.menu = std::string(bytes.substr(third, third));
    screen.dialog = std::string(bytes.substr(2 * third));
    screen.connected = bytes.size() & 1;
    screen.reporting = bytes.size() & 2;
    const nlohmann::json read = nlohmann::json::parse(KeypadProtocol::encode(screen));
    auto latin1 = [](const std::string& utf8) {
        std::string bytes;
        for (std::size_t i = 0; i < utf8.size(); ++i) {
            auto b = static_cast<unsigned char>(utf8[i]);
            if (b < 0x80) {
                bytes += static_cast<char>(b);
            } else {
                fuzz::check((b & 0xFE) == 0xC2 && i + 1 < utf8.size(), "Latin-1 in UTF-8");
                bytes += static_cast<char>((b & 0x03) << 6 | (utf8[++i] & 0x3F));
            }
        }
        return bytes;
    };
    const nlohmann::json& shown = read.at("screen");
    fuzz::check(
        latin1(shown.at("port")) == screen.port && latin1(shown.at("menu")) == screen.menu &&
            latin1(shown.at("dialog")) == screen.dialog &&
            shown.at("connected") == screen.connected && shown.at("reporting") == screen.reporting,
        "the screen reads back as it was made");
}

// The rate's promise at the messages' times: in any stretch of time no more are let through
// than the burst and the rate for its length, and one that comes after a pause long enough to
// earn a token is let through.
void checkRate(const std::vector<std::int64_t>& times, std::int64_t perSecond, std::int64_t burst) {
    phone_web::RateLimit rate(perSecond, burst);
    std::vector<std::int64_t> taken;
    std::optional<std::int64_t> previous;
    for (std::int64_t at : times) {
        const bool took = rate.take(at);
        const std::int64_t earning = (1'000'000 + perSecond - 1) / perSecond;
        fuzz::check(took || !previous || at - *previous < earning,
                    "a pause that earns a token lets the next one through");
        previous = at;
        if (!took) {
            continue;
        }
        taken.push_back(at);
        for (std::size_t first = 0; first < taken.size(); ++first) {
            const auto within = static_cast<std::int64_t>(taken.size() - first);
            fuzz::check(within * 1'000'000 <= burst * 1'000'000 + perSecond * (at - taken[first]),
                        "no more than the burst and the rate are let through");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Reader input(data, size);
    const std::uint16_t seed = input.u16();
    checkScreen(input.bytes(input.byte()));

    // Messages: a gap before it (in 10 ms), its kind and its text. A text may come in two
    // frames, or be one the connection could not trust (a forged or replayed seal, which the
    // server refuses and lets every key go for).
    std::string bytes;
    std::vector<std::int64_t> times;
    std::vector<bool> untrusted;
    std::int64_t nowUs = 0;
    while (!input.empty()) {
        nowUs += std::int64_t{input.byte()} * 10'000;
        const std::uint8_t kind = input.byte() % 8;
        const std::string_view text = input.bytes(input.byte() % 80);
        const Kind kinds[] = {Kind::Text, Kind::Text, Kind::Text,   Kind::Ping,
                              Kind::Pong, Kind::Text, Kind::Binary, Kind::Text};
        if (kind == 5) {
            const std::size_t half = text.size() / 2;
            bytes += frame(0x01, text.substr(0, half)) + frame(0x80, text.substr(half));
            times.insert(times.end(), {nowUs, nowUs});
            untrusted.insert(untrusted.end(), {false, false});
            continue;
        }
        bytes += frame(static_cast<std::uint8_t>(0x80 | opcodeOf(kinds[kind])), text);
        times.push_back(nowUs);
        untrusted.push_back(kind == 7);
    }

    checkRate(times, KeypadSession::messagesPerSecond, KeypadSession::messageBurst);
    checkRate(times, 1 + seed % 97, 1 + (seed >> 8) % 50);

    auto hear = [&times, &untrusted](const std::vector<std::string_view>& reads) {
        Heard heard{};
        fuzz::HeldKeys keys;
        KeypadSession session([&keys](PhoneKey key, bool pressed) { keys.report(key, pressed); });
        WebSocketReader reader(256);
        std::size_t next = 0;
        std::size_t refused = 0;
        for (std::string_view read : reads) {
            std::vector<WebSocketReader::Message> messages;
            reader.feed(read, messages);
            for (const WebSocketReader::Message& message : messages) {
                const bool trusted = !untrusted.at(next);
                const std::int64_t at = times.at(next++);
                if (session.letGoIfQuiet(at)) {
                    fuzz::check(!keys.anyDown(), "a quiet page's keys are all let go");
                    heard.events.push_back({-1, PhoneKey::Digit0, false});
                }
                KeypadSession::Outcome outcome = KeypadSession::Outcome::Heard;
                switch (message.kind) {
                case Kind::Text:
                    checkParser(message.payload);
                    outcome =
                        trusted ? session.receive(message.payload, at) : session.refuseAndLetGo(at);
                    if (!trusted) {
                        fuzz::check(outcome == KeypadSession::Outcome::Refused && !keys.anyDown(),
                                    "an untrusted message is refused and lets every key go");
                    }
                    break;
                case Kind::Ping:
                    outcome = session.ping(at);
                    break;
                case Kind::Pong:
                case Kind::Fragment:
                    outcome = session.unasked(at);
                    fuzz::check(outcome == KeypadSession::Outcome::Unchanged ||
                                    outcome == KeypadSession::Outcome::Refused,
                                "an unasked frame changes no key");
                    break;
                case Kind::Binary:
                    outcome = session.refuse();
                    break;
                case Kind::Close:
                    continue;
                }
                refused += outcome == KeypadSession::Outcome::Refused;
                std::optional<KeypadProtocol::KeyMessage> key =
                    message.kind == Kind::Text && trusted ? KeypadProtocol::parse(message.payload)
                                                          : std::nullopt;
                heard.events.push_back({static_cast<int>(outcome),
                                        key ? key->key : PhoneKey::Digit0, key && key->down});
                fuzz::check(session.letGoAtUs().has_value() == keys.anyDown(),
                            "a let-go is due exactly while a key is down");
            }
        }
        fuzz::check(!reader.fault() || *reader.fault() == WebSocketReader::closeBadData,
                    "the frames are the page's own: only a text that is not UTF-8 is a fault");
        fuzz::check(session.refused() == refused, "every refusal is counted");
        heard.refused = session.refused();
        session.releaseAll();
        fuzz::check(!keys.anyDown(), "no key stays down once all are let go");
        return heard;
    };
    fuzz::sameHoweverCut(bytes, seed, hear);
    return 0;
}
