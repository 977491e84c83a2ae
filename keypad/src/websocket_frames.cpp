#include <phone_web/websocket_frames.h>

#include <algorithm>
#include <limits>

namespace phone_web {

namespace {

constexpr std::uint8_t finBit = 0x80;
constexpr std::uint8_t reservedBits = 0x70;
constexpr std::uint8_t maskBit = 0x80;

std::uint8_t opcodeOf(WebSocketReader::Kind kind) {
    switch (kind) {
    case WebSocketReader::Kind::Text:
        return 0x1;
    case WebSocketReader::Kind::Binary:
        return 0x2;
    case WebSocketReader::Kind::Close:
        return 0x8;
    case WebSocketReader::Kind::Ping:
        return 0x9;
    case WebSocketReader::Kind::Pong:
        return 0xA;
    case WebSocketReader::Kind::Fragment:
        return 0x0;
    }
    return 0x1;
}

bool isUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        auto b = static_cast<unsigned char>(text[i]);
        std::size_t extra;
        std::uint32_t point;
        if (b < 0x80) {
            ++i;
            continue;
        }
        if ((b & 0xE0) == 0xC0) {
            extra = 1;
            point = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2;
            point = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3;
            point = b & 0x07;
        } else {
            return false;
        }
        if (i + extra >= text.size()) {
            return false;
        }
        for (std::size_t k = 1; k <= extra; ++k) {
            auto c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xC0) != 0x80) {
                return false;
            }
            point = (point << 6) | (c & 0x3F);
        }
        // Overlong forms, surrogates and points past U+10FFFF are not UTF-8.
        static constexpr std::uint32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (point < least[extra] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

} // namespace

void WebSocketReader::fail(std::uint16_t code) {
    fault_ = code;
    buffer_.clear();
    fragments_.clear();
}

std::size_t WebSocketReader::maxBufferedBytes() const {
    // The longest head (2 bytes, an 8-byte length, the mask) and the longest payload a frame
    // may have: a control frame's 125 bytes, or what is left of the message's bound.
    return 14 + std::max<std::size_t>(125, maxMessageBytes_);
}

std::size_t WebSocketReader::wantedBytes(std::string_view data) {
    if (data.size() < 2) {
        return 2;
    }
    const std::uint64_t length7 = static_cast<std::uint8_t>(data[1]) & 0x7F;
    const std::size_t extended = length7 == 126 ? 2 : length7 == 127 ? 8 : 0;
    if (data.size() < 2 + extended) {
        return 2 + extended;
    }
    std::uint64_t length = length7;
    if (extended != 0) {
        length = 0;
        for (std::size_t k = 0; k < extended; ++k) {
            length = (length << 8) | static_cast<std::uint8_t>(data[2 + k]);
        }
    }
    // Only asked of a head readFrame has let pass, whose length is within the bound.
    return 2 + extended + 4 + static_cast<std::size_t>(length);
}

void WebSocketReader::feed(std::string_view bytes, std::vector<Message>& out) {
    feed(bytes, out, std::numeric_limits<std::size_t>::max());
}

std::size_t WebSocketReader::feed(std::string_view bytes, std::vector<Message>& out,
                                  std::size_t mostMessages) {
    if (stopped()) {
        return bytes.size();
    }
    const std::size_t given = bytes.size();
    const std::size_t wanted = out.size() + std::min(mostMessages, out.max_size() - out.size());
    // A frame cut by the network is completed in buffer_, taking from `bytes` only what it
    // still lacks, so that buffer_ never holds more than one frame; whole frames are read in
    // place, and the tail is kept once, so that the cost stays linear in the bytes however
    // many frames one read holds.
    while (!buffer_.empty() && !bytes.empty() && !stopped()) {
        const std::size_t take = std::min(wantedBytes(buffer_) - buffer_.size(), bytes.size());
        buffer_.append(bytes.substr(0, take));
        bytes.remove_prefix(take);
        std::size_t offset = 0;
        if (readFrame(buffer_, offset, out)) {
            buffer_.clear();
            if (out.size() >= wanted) {
                return given - bytes.size();
            }
        }
    }
    if (buffer_.empty() && !stopped()) {
        std::size_t offset = 0;
        while (!stopped() && out.size() < wanted && readFrame(bytes, offset, out)) {
        }
        if (out.size() >= wanted && !stopped()) {
            return given - bytes.size() + offset;
        }
        buffer_.assign(bytes.substr(offset));
    }
    if (stopped()) {
        // Nothing after a Close is read: what came with it is let go at once.
        buffer_.clear();
        fragments_.clear();
    }
    return given;
}

bool WebSocketReader::readFrame(std::string_view data, std::size_t& offset,
                                std::vector<Message>& out) {
    data.remove_prefix(offset);
    if (data.size() < 2) {
        return false;
    }
    const auto b0 = static_cast<std::uint8_t>(data[0]);
    const auto b1 = static_cast<std::uint8_t>(data[1]);
    const bool fin = (b0 & finBit) != 0;
    const std::uint8_t opcode = b0 & 0x0F;
    const bool control = (opcode & 0x8) != 0;
    // A client masks every frame (RFC 6455 5.1), so that a page cannot write bytes of its
    // choosing on the wire to fool a proxy on the way.
    if ((b0 & reservedBits) != 0 || (b1 & maskBit) == 0 || (opcode > 0x2 && opcode < 0x8) ||
        opcode > 0xA) {
        fail(closeProtocolError);
        return false;
    }
    std::uint64_t length = b1 & 0x7F;
    std::size_t head = 2;
    if (length == 126 || length == 127) {
        const std::size_t bytes = length == 126 ? 2 : 8;
        if (data.size() < head + bytes) {
            return false;
        }
        length = 0;
        for (std::size_t k = 0; k < bytes; ++k) {
            length = (length << 8) | static_cast<std::uint8_t>(data[head + k]);
        }
        head += bytes;
        if (length >> 63 != 0) {
            fail(closeProtocolError);
            return false;
        }
    }
    if (control && (!fin || length > 125)) {
        fail(closeProtocolError);
        return false;
    }
    if (!control && length > maxMessageBytes_ - std::min(maxMessageBytes_, fragments_.size())) {
        fail(closeTooBig);
        return false;
    }
    if (data.size() < head + 4 + length) {
        return false;
    }
    const std::string_view mask = data.substr(head, 4);
    std::string payload(data.substr(head + 4, static_cast<std::size_t>(length)));
    for (std::size_t k = 0; k < payload.size(); ++k) {
        payload[k] = static_cast<char>(payload[k] ^ mask[k % 4]);
    }
    offset += head + 4 + static_cast<std::size_t>(length);

    if (control) {
        Message message{opcode == 0x8   ? Kind::Close
                        : opcode == 0x9 ? Kind::Ping
                                        : Kind::Pong,
                        std::move(payload)};
        if (message.kind == Kind::Close) {
            closed_ = true;
            message.closeCode = closeNoStatus;
            if (!message.payload.empty()) {
                if (message.payload.size() == 1) {
                    fail(closeProtocolError);
                    return false;
                }
                message.closeCode =
                    static_cast<std::uint16_t>(static_cast<std::uint8_t>(message.payload[0]) << 8 |
                                               static_cast<std::uint8_t>(message.payload[1]));
                message.payload.erase(0, 2);
                // A code only the endpoint itself may report (1005, 1006, 1015), or one no one
                // has defined, cannot be answered in kind: it is a fault, not a close.
                if (!isSendableCloseCode(message.closeCode)) {
                    fail(closeProtocolError);
                    return false;
                }
                if (!isUtf8(message.payload)) {
                    fail(closeBadData);
                    return false;
                }
            }
        }
        out.push_back(std::move(message));
        return true;
    }
    // A continuation needs a message begun; a new message needs the last one ended.
    if ((opcode == 0x0) != fragmentKind_.has_value()) {
        fail(closeProtocolError);
        return false;
    }
    if (opcode != 0x0) {
        fragmentKind_ = opcode == 0x1 ? Kind::Text : Kind::Binary;
    }
    fragments_ += payload;
    if (!fin) {
        out.push_back(Message{Kind::Fragment, {}});
        return true;
    }
    Kind kind = *fragmentKind_;
    fragmentKind_.reset();
    std::string whole = std::move(fragments_);
    fragments_.clear();
    if (kind == Kind::Text && !isUtf8(whole)) {
        fail(closeBadData);
        return false;
    }
    out.push_back(Message{kind, std::move(whole)});
    return true;
}

bool isSendableCloseCode(std::uint16_t code) {
    // RFC 6455 7.4: 1000-1003 and 1007-1011 are the protocol's, 1012-1014 registered since;
    // 3000-4999 belong to libraries and applications.
    return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014) ||
           (code >= 3000 && code <= 4999);
}

std::string WebSocketReader::frame(Kind kind, std::string_view payload) {
    std::string out;
    out.push_back(static_cast<char>(finBit | opcodeOf(kind)));
    if (payload.size() < 126) {
        out.push_back(static_cast<char>(payload.size()));
    } else if (payload.size() <= 0xFFFF) {
        out.push_back(static_cast<char>(126));
        out.push_back(static_cast<char>(payload.size() >> 8));
        out.push_back(static_cast<char>(payload.size() & 0xFF));
    } else {
        out.push_back(static_cast<char>(127));
        for (int shift = 56; shift >= 0; shift -= 8) {
            out.push_back(
                static_cast<char>((static_cast<std::uint64_t>(payload.size()) >> shift) & 0xFF));
        }
    }
    out.append(payload);
    return out;
}

std::string WebSocketReader::closeFrame(std::uint16_t code, std::string_view reason) {
    std::string payload;
    payload.push_back(static_cast<char>(code >> 8));
    payload.push_back(static_cast<char>(code & 0xFF));
    // A control frame holds at most 125 bytes.
    payload.append(reason.substr(0, 123));
    return frame(Kind::Close, payload);
}

bool isWebSocketKey(std::string_view key) {
    static constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    if (key.size() != 24 || key.substr(22) != "==") {
        return false;
    }
    if (!std::all_of(key.begin(), key.begin() + 22,
                     [](char c) { return alphabet.find(c) != std::string_view::npos; })) {
        return false;
    }
    // The last character carries 2 bits of the 16th byte; the 4 below them must be zero.
    return (alphabet.find(key[21]) & 0x0F) == 0;
}

} // namespace phone_web
