#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace phone_web {

// The WebSocket framing (RFC 6455) of the server's side of a connection, without the
// network: the client's bytes in, its messages out; the server's frames made up to be sent.
// Everything a client may not do closes the connection: an unmasked frame, reserved bits
// or opcodes, a fragmented or long control frame, a text that is not UTF-8, a message over
// the bound (which is checked from the frame's head, before its payload is kept).
class WebSocketReader {
public:
    // Fragment: a frame of a text or binary message that does not end it (its payload is
    // kept for the message), told so that a caller can count such frames: an endless message
    // of empty fragments costs as much as any other flood.
    enum class Kind { Text, Binary, Ping, Pong, Close, Fragment };
    struct Message {
        Kind kind;
        std::string payload; // for Close: the payload after the code
        std::uint16_t closeCode = 0;
    };

    static constexpr std::uint16_t closeNormal = 1000;
    static constexpr std::uint16_t closeGoingAway = 1001;
    static constexpr std::uint16_t closeProtocolError = 1002;
    static constexpr std::uint16_t closeNoStatus = 1005;
    static constexpr std::uint16_t closeBadData = 1007;
    static constexpr std::uint16_t closePolicy = 1008;
    static constexpr std::uint16_t closeTooBig = 1009;

    explicit WebSocketReader(std::size_t maxMessageBytes) : maxMessageBytes_(maxMessageBytes) {}

    // Appends the messages that `bytes` complete to `out`. After a fault, or a Close, nothing
    // more is read.
    void feed(std::string_view bytes, std::vector<Message>& out);
    // The code to close with, once the client broke the protocol.
    std::optional<std::uint16_t> fault() const { return fault_; }

    // The server's frames: whole, unmasked.
    static std::string frame(Kind kind, std::string_view payload);
    static std::string closeFrame(std::uint16_t code, std::string_view reason);

private:
    // One frame from the start of buffer_, or false while it is incomplete.
    bool readFrame(std::vector<Message>& out);
    void fail(std::uint16_t code);

    std::size_t maxMessageBytes_;
    std::string buffer_;
    std::string fragments_; // a text or binary message still coming
    std::optional<Kind> fragmentKind_;
    std::optional<std::uint16_t> fault_;
    bool closed_ = false;
};

// Whether a handshake's Sec-WebSocket-Key is what RFC 6455 asks: 16 bytes in base64.
bool isWebSocketKey(std::string_view key);

} // namespace phone_web
