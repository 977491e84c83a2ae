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
// the bound (which is checked from the frame's head, before its payload is kept), a close
// code that may not be sent or a close reason that is not UTF-8. Reading costs time linear
// in the bytes fed, however they are cut into reads.
class WebSocketReader {
public:
    // Fragment: a frame of a text or binary message that does not end it (its payload is
    // kept for the message), told so that a caller can count such frames: an endless message
    // of empty fragments costs as much as any other flood.
    enum class Kind { Text, Binary, Ping, Pong, Close, Fragment };
    struct Message {
        Kind kind;
        std::string payload; // for Close: the reason, after the code
        // For Close: a code isSendableCloseCode() allows, or closeNoStatus when none came.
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
    // more is read. A message's payload is never longer than the bytes that carried it.
    void feed(std::string_view bytes, std::vector<Message>& out);
    // The same, stopping once `mostMessages` have been appended: how many of `bytes` were
    // taken. The rest is not read, so that a caller whose next step may end the connection
    // (a proof that turns it away) spends nothing on what follows.
    std::size_t feed(std::string_view bytes, std::vector<Message>& out, std::size_t mostMessages);
    // The code to close with, once the client broke the protocol.
    std::optional<std::uint16_t> fault() const { return fault_; }
    // Bytes kept between feeds: at most one unfinished frame, never more than
    // maxBufferedBytes(), and none after a fault or a Close; besides them, the fragments of
    // an unfinished message, never more than the message bound.
    std::size_t bufferedBytes() const { return buffer_.size(); }
    std::size_t fragmentBytes() const { return fragments_.size(); }
    std::size_t maxBufferedBytes() const;

    // The server's frames: whole, unmasked.
    static std::string frame(Kind kind, std::string_view payload);
    static std::string closeFrame(std::uint16_t code, std::string_view reason);

private:
    // One frame from `offset` in `data`, moving `offset` past it, or false while it is
    // incomplete or once it broke the protocol.
    bool readFrame(std::string_view data, std::size_t& offset, std::vector<Message>& out);
    // How many bytes the frame at the start of `data` needs, as far as its head tells so far.
    static std::size_t wantedBytes(std::string_view data);
    void fail(std::uint16_t code);
    bool stopped() const { return fault_.has_value() || closed_; }

    std::size_t maxMessageBytes_;
    std::string buffer_;
    std::string fragments_; // a text or binary message still coming
    std::optional<Kind> fragmentKind_;
    std::optional<std::uint16_t> fault_;
    bool closed_ = false;
};

// Whether a close frame may carry `code` (RFC 6455 7.4): the protocol's own codes but those
// an endpoint only reports (1005, 1006, 1015), and 3000-4999.
bool isSendableCloseCode(std::uint16_t code);

// Whether a handshake's Sec-WebSocket-Key is what RFC 6455 asks: 16 bytes in base64.
bool isWebSocketKey(std::string_view key);

} // namespace phone_web
