// Feeds a client's side of a WebSocket to the frame reader in three cuts: either the input's
// raw bytes, or frames built from it with any opcode, reserved bits, mask and length. The
// messages and the fault must not depend on the cut, and must be what a plain reading of the
// protocol's rules over the whole stream gives; between reads the reader keeps at most
// one unfinished frame; nothing comes after a Close or a fault; no payload is longer than the
// bytes that carried it; every message, written out as a frame, reads back the same; read one
// message at a time, each read taking nothing after its message, the stream reads the same.
#include "lib/pieces.h"

#include <phone_web/websocket_frames.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using phone_web::WebSocketReader;
using Kind = WebSocketReader::Kind;

constexpr std::size_t bound = 256;

struct Message {
    Kind kind;
    std::string payload;
    std::uint16_t closeCode;
    friend bool operator==(const Message&, const Message&) = default;
};

struct Read {
    std::vector<Message> messages;
    std::optional<std::uint16_t> fault;
    friend bool operator==(const Read&, const Read&) = default;
};

bool isUtf8(std::string_view text) {
    // Table-free and slow, unlike the reader's: it only has to be right.
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        std::size_t n = b < 0x80                 ? 1
                        : b >= 0xC2 && b <= 0xDF ? 2
                        : b >= 0xE0 && b <= 0xEF ? 3
                        : b >= 0xF0 && b <= 0xF4 ? 4
                                                 : 0;
        if (n == 0 || i + n > text.size()) {
            return false;
        }
        std::uint32_t point = n == 1 ? b : b & (0x7F >> n);
        for (std::size_t k = 1; k < n; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xC0) != 0x80) {
                return false;
            }
            point = point << 6 | (c & 0x3F);
        }
        const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (point < least[n] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
            return false;
        }
        i += n;
    }
    return true;
}

Read readAll(const std::vector<std::string_view>& reads) {
    WebSocketReader reader(bound);
    std::vector<WebSocketReader::Message> messages;
    std::size_t fed = 0;
    bool over = false;
    for (std::string_view bytes : reads) {
        const std::size_t before = messages.size();
        reader.feed(bytes, messages);
        fed += bytes.size();
        fuzz::check(!over || messages.size() == before, "nothing is read after a Close or a fault");
        over = over || reader.fault() || (!messages.empty() && messages.back().kind == Kind::Close);
        fuzz::check(reader.bufferedBytes() <= reader.maxBufferedBytes(),
                    "at most one unfinished frame is kept");
        fuzz::check(reader.fragmentBytes() <= bound, "the fragments of a message stay in bound");
        fuzz::check(!over || (reader.bufferedBytes() == 0 && reader.fragmentBytes() == 0),
                    "nothing is kept after a Close or a fault");
        for (std::size_t i = before; i < messages.size(); ++i) {
            fuzz::check(messages[i].payload.size() <= fed, "a payload is no longer than its bytes");
        }
    }
    Read read;
    read.fault = reader.fault();
    for (WebSocketReader::Message& message : messages) {
        read.messages.push_back({message.kind, std::move(message.payload), message.closeCode});
    }
    return read;
}

// One message at a time, as a server does while a connection owes its proof: each read stops
// after a message and leaves the rest untaken, which the next read is given again.
Read readOneAtATime(std::string_view bytes) {
    WebSocketReader reader(bound);
    std::vector<WebSocketReader::Message> messages;
    while (!bytes.empty()) {
        const std::size_t before = messages.size();
        const std::size_t taken = reader.feed(bytes, messages, 1);
        fuzz::check(taken > 0 && taken <= bytes.size(), "a read takes some of what it is given");
        fuzz::check(messages.size() <= before + 1, "a read stops after one message");
        fuzz::check(taken == bytes.size() || messages.size() == before + 1,
                    "bytes are left untaken only after a message");
        bytes.remove_prefix(taken);
    }
    Read read;
    read.fault = reader.fault();
    for (WebSocketReader::Message& message : messages) {
        read.messages.push_back({message.kind, std::move(message.payload), message.closeCode});
    }
    return read;
}

// The same rules, written plainly over the whole stream at once.
Read expected(std::string_view bytes) {
    Read read;
    std::string fragments;
    std::optional<Kind> fragmentKind;
    std::size_t at = 0;
    auto fault = [&read](std::uint16_t code) {
        read.fault = code;
        return read;
    };
    while (bytes.size() - at >= 2) {
        const auto b0 = static_cast<std::uint8_t>(bytes[at]);
        const auto b1 = static_cast<std::uint8_t>(bytes[at + 1]);
        const bool fin = b0 & 0x80;
        const int opcode = b0 & 0x0F;
        const bool control = opcode >= 8;
        if ((b0 & 0x70) || !(b1 & 0x80) || (opcode >= 3 && opcode <= 7) || opcode >= 0xB) {
            return fault(1002);
        }
        std::size_t head = 2;
        std::uint64_t length = b1 & 0x7F;
        if (length >= 126) {
            const std::size_t extra = length == 126 ? 2 : 8;
            if (bytes.size() - at < 2 + extra) {
                break;
            }
            length = 0;
            for (std::size_t k = 0; k < extra; ++k) {
                length = length << 8 | static_cast<std::uint8_t>(bytes[at + 2 + k]);
            }
            head += extra;
            if (length >> 63) {
                return fault(1002);
            }
        }
        if (control && (!fin || length > 125)) {
            return fault(1002);
        }
        if (!control && fragments.size() + length > bound) {
            return fault(1009);
        }
        if (bytes.size() - at < head + 4 + length) {
            break;
        }
        std::string payload(bytes.substr(at + head + 4, static_cast<std::size_t>(length)));
        for (std::size_t k = 0; k < payload.size(); ++k) {
            payload[k] = static_cast<char>(payload[k] ^ bytes[at + head + k % 4]);
        }
        at += head + 4 + static_cast<std::size_t>(length);
        if (opcode == 8) {
            if (payload.empty()) {
                read.messages.push_back({Kind::Close, "", WebSocketReader::closeNoStatus});
                return read;
            }
            if (payload.size() == 1) {
                return fault(1002);
            }
            const auto code = static_cast<std::uint16_t>(
                static_cast<std::uint8_t>(payload[0]) << 8 | static_cast<std::uint8_t>(payload[1]));
            const bool sendable = (code >= 1000 && code <= 1003) ||
                                  (code >= 1007 && code <= 1014) || (code >= 3000 && code <= 4999);
            if (!sendable) {
                return fault(1002);
            }
            if (!isUtf8(payload.substr(2))) {
                return fault(1007);
            }
            read.messages.push_back({Kind::Close, payload.substr(2), code});
            return read;
        }
        if (control) {
            read.messages.push_back({opcode == 9 ? Kind::Ping : Kind::Pong, payload, 0});
            continue;
        }
        if ((opcode == 0) != fragmentKind.has_value()) {
            return fault(1002);
        }
        if (opcode != 0) {
            fragmentKind = opcode == 1 ? Kind::Text : Kind::Binary;
        }
        fragments += payload;
        if (!fin) {
            read.messages.push_back({Kind::Fragment, "", 0});
        } else {
            if (*fragmentKind == Kind::Text && !isUtf8(fragments)) {
                return fault(1007);
            }
            read.messages.push_back({*fragmentKind, fragments, 0});
            fragments.clear();
            fragmentKind.reset();
        }
    }
    return read;
}

// A server's frame as a client would send it: the mask bit set and a mask laid over.
std::string masked(std::string frame, std::string_view mask) {
    std::size_t head = 2;
    const auto length7 = static_cast<std::uint8_t>(frame[1]);
    head += length7 == 126 ? 2 : length7 == 127 ? 8 : 0;
    frame[1] = static_cast<char>(frame[1] | 0x80);
    for (std::size_t k = head; k < frame.size(); ++k) {
        frame[k] = static_cast<char>(frame[k] ^ mask[(k - head) % 4]);
    }
    frame.insert(head, mask);
    return frame;
}

void checkMessages(const Read& read) {
    for (std::size_t i = 0; i < read.messages.size(); ++i) {
        const Message& m = read.messages[i];
        switch (m.kind) {
        case Kind::Text:
            fuzz::check(isUtf8(m.payload), "a text is UTF-8");
            [[fallthrough]];
        case Kind::Binary:
            fuzz::check(m.payload.size() <= bound, "a message is within the bound");
            break;
        case Kind::Ping:
        case Kind::Pong:
            fuzz::check(m.payload.size() <= 125, "a control frame holds at most 125 bytes");
            break;
        case Kind::Fragment:
            // Told only to be counted: its bytes are the message's.
            fuzz::check(m.payload.empty(), "a fragment is told without its payload");
            continue;
        case Kind::Close:
            fuzz::check(i + 1 == read.messages.size(), "a Close is the last message");
            fuzz::check(m.payload.size() <= 123, "a close reason holds at most 123 bytes");
            fuzz::check(m.closeCode == WebSocketReader::closeNoStatus
                            ? m.payload.empty()
                            : phone_web::isSendableCloseCode(m.closeCode) && isUtf8(m.payload),
                        "a Close carries a code that may be sent and a UTF-8 reason, or nothing");
            break;
        }
        const std::string frame =
            m.kind == Kind::Close && m.closeCode != WebSocketReader::closeNoStatus
                ? WebSocketReader::closeFrame(m.closeCode, m.payload)
                : WebSocketReader::frame(m.kind, m.payload);
        const Read again = readAll({masked(frame, "\x5a\x01\xc3\x7e")});
        fuzz::check(!again.fault && again.messages.size() == 1 && again.messages[0] == m,
                    "a message written out reads back the same");
    }
}

// Frames from a script: a head byte (FIN, reserved bits, opcode as they come), a byte of
// choices (masked or not, the length's form), the length, the mask and the payload.
std::string framesFrom(fuzz::Reader& script) {
    std::string bytes;
    while (!script.empty()) {
        const std::uint8_t first = script.byte();
        const std::uint8_t choices = script.byte();
        std::uint64_t length = script.byte() & 0x7F;
        if (choices & 0x04) {
            // Close to the bound, on either side of it, to reach its checks.
            length = bound - 4 + (script.byte() & 0x07);
        }
        const std::string_view payload = script.bytes(static_cast<std::size_t>(length));
        length = (choices & 0x08) ? length : payload.size();
        if (choices & 0x10) {
            length += static_cast<std::uint64_t>(script.u16()) << (choices & 0x20 ? 48 : 16);
        }
        bytes.push_back(static_cast<char>(first));
        const char mask = (choices & 0x01) ? '\0' : static_cast<char>(0x80);
        const int form = length > 0xFFFF ? 2 : length > 125 ? 1 : (choices >> 6) % 3;
        if (form == 0) {
            bytes.push_back(static_cast<char>(mask | static_cast<char>(length)));
        } else if (form == 1) {
            bytes.push_back(static_cast<char>(mask | 126));
            bytes.push_back(static_cast<char>(length >> 8));
            bytes.push_back(static_cast<char>(length & 0xFF));
        } else {
            bytes.push_back(static_cast<char>(mask | 127));
            for (int shift = 56; shift >= 0; shift -= 8) {
                bytes.push_back(static_cast<char>((length >> shift) & 0xFF));
            }
        }
        const char key[4] = {static_cast<char>(choices), static_cast<char>(first), 0x3c,
                             static_cast<char>(length)};
        if (mask) {
            bytes.append(key, 4);
        }
        for (std::size_t k = 0; k < payload.size(); ++k) {
            bytes.push_back(mask ? static_cast<char>(payload[k] ^ key[k % 4]) : payload[k]);
        }
    }
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Reader input(data, size);
    const std::uint8_t mode = input.byte();
    const std::uint16_t seed = input.u16();
    std::string bytes;
    if (mode & 1) {
        fuzz::Reader script(input.rest());
        bytes = framesFrom(script);
    } else {
        bytes = std::string(input.rest());
    }
    const Read read = fuzz::sameHoweverCut(bytes, seed, readAll);
    fuzz::check(read == expected(bytes), "the reader reads what the protocol's rules say");
    fuzz::check(readOneAtATime(bytes) == read, "one message at a time reads the same");
    checkMessages(read);
    return 0;
}
