#pragma once

#include <phone_tool/phone_key.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace phone_web {

// The messages between the keypad page and the phone, one JSON object a WebSocket text
// message. From the page: {"key":"<name>","down":true|false}, a key going down or coming
// up, with the key names of the phone's scripts ("0"-"9", "*", "#", "up", "down", "left",
// "right", "joy"), and {"alive":true}, sent about every heartbeatMs while a key is held, so that
// the phone can tell a page that still holds keys from one whose device went quiet. To the page:
// {"screen":{...}}, what the phone's screen shows, or inUse before the connection is closed because
// another page holds the keypad.
class KeypadProtocol {
public:
    static constexpr const char* inUse = R"({"in_use":true})";
    // Longer messages are refused: a key message needs about 30 bytes.
    static constexpr std::size_t maxMessageBytes = 64;
    static constexpr const char* heartbeat = R"({"alive":true})";
    static constexpr int heartbeatMs = 250;

    struct KeyMessage {
        phone_tool::PhoneKey key;
        bool down;
    };

    struct Screen {
        std::string port;
        bool connected = false;
        std::string menu;   // bytes as the other side sent them
        std::string dialog; // bytes as the other side sent them
        bool reporting = false;
    };

    // A key message, or nothing for anything else: not JSON, other members, an unknown key,
    // a value of the wrong type, or more than maxMessageBytes.
    static std::optional<KeyMessage> parse(std::string_view text);
    // Whether `text` is the heartbeat, in any JSON spelling of it.
    static bool isHeartbeat(std::string_view text);
    // Texts from the other side go out one character per byte (Latin-1), like the log's.
    static std::string encode(const Screen& screen);
};

} // namespace phone_web
