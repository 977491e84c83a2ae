// The WebSocket framing of the server's side: what a client's bytes make, and what closes.
#include "page_side.h"

#include <gtest/gtest.h>
#include <phone_web/websocket_frames.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace phone_web {
namespace {

using Kind = WebSocketReader::Kind;
using namespace std::string_literals;
using testing::clientFrame;

// The tests lean on this exact value: a 1024-byte payload must pass, a head announcing 1025 must
// fail, and two fragments of 600 fit one by one but not as the 1200 they make together.
constexpr std::size_t limit = 1024;

struct Read {
    std::vector<WebSocketReader::Message> messages;
    std::optional<std::uint16_t> fault;
};

// Feeds a fresh reader in one read or a byte at a time; the second way makes it carry half a head
// or payload from one feed to the next.
Read readAll(const std::string& bytes, bool byteByByte = false) {
    WebSocketReader reader(limit);
    Read read;
    if (byteByByte) {
        for (char c : bytes) {
            reader.feed(std::string(1, c), read.messages);
        }
    } else {
        reader.feed(bytes, read.messages);
    }
    read.fault = reader.fault();
    return read;
}

TEST(WebSocketReader, ReadsWhatAClientMaySend) {
    // 300 bytes are past the 125 that fit the short length field, so this frame uses the 16-bit
    // length form.
    const std::string big(300, 'k');
    // The first byte holds the final-frame bit and the opcode: 0x01 opens a text without ending it
    // and 0x80 ends it, so "hel" and "lo" make "hello" although a ping comes between. The Close
    // starts with 0x03e8, code 1000; its literal is split because the b of "bye" is a hex digit
    // and would be read into the escape.
    const std::string bytes = clientFrame(0x81, "hi") + clientFrame(0x01, "hel") +
                              clientFrame(0x89, "p1") + clientFrame(0x80, "lo") +
                              clientFrame(0x82, "\xff\x00"s) + clientFrame(0x81, big) +
                              clientFrame(0x8A, "p2") +
                              clientFrame(0x88, "\x03\xe8"
                                                "bye");
    for (bool byteByByte : {false, true}) {
        // The text behind the Close must leave no trace: eight messages are expected, not nine.
        Read read = readAll(bytes + clientFrame(0x81, "after close"), byteByByte);
        EXPECT_FALSE(read.fault);
        ASSERT_EQ(read.messages.size(), 8u) << byteByByte;
        // An unfinished text is told at once as an empty Fragment, ahead of the ping that
        // interrupts it; the joined text comes with its last frame. The Close's payload is the
        // reason alone, without the two code bytes.
        const struct {
            Kind kind;
            std::string payload;
        } expected[] = {{Kind::Text, "hi"},    {Kind::Fragment, ""},        {Kind::Ping, "p1"},
                        {Kind::Text, "hello"}, {Kind::Binary, "\xff\x00"s}, {Kind::Text, big},
                        {Kind::Pong, "p2"},    {Kind::Close, "bye"}};
        for (std::size_t i = 0; i < std::size(expected); ++i) {
            EXPECT_EQ(read.messages[i].kind, expected[i].kind) << i;
            EXPECT_EQ(read.messages[i].payload, expected[i].payload) << i;
        }
        EXPECT_EQ(read.messages.back().closeCode, 1000);
    }
    // A Close with an empty payload is allowed and carries no code, so the reader puts
    // closeNoStatus in its place.
    EXPECT_EQ(readAll(clientFrame(0x88, "")).messages.at(0).closeCode,
              WebSocketReader::closeNoStatus);
}

TEST(WebSocketReader, ClosesOnWhatAClientMayNotSend) {
    // 1002 is a protocol error, 1009 a message too big, 1007 text that is not UTF-8. The head fe
    // 04 01 announces 0x0401 = 1025 bytes, one over the limit. A 64-bit length with its top bit
    // set is also far over the limit, yet must give 1002, so that check has to win over the size
    // check.
    const struct {
        const char* what;
        std::string bytes;
        std::uint16_t code;
    } cases[] = {
        {"unmasked", clientFrame(0x81, "hi", false), 1002},
        {"a reserved bit", clientFrame(0xC1, "hi"), 1002},
        {"a reserved opcode", clientFrame(0x83, "hi"), 1002},
        {"a reserved control opcode", clientFrame(0x8B, ""), 1002},
        {"a fragmented ping", clientFrame(0x09, "p"), 1002},
        {"a long ping", clientFrame(0x89, std::string(126, 'p')), 1002},
        {"a continuation of nothing", clientFrame(0x80, "x"), 1002},
        {"a new message inside another", clientFrame(0x01, "a") + clientFrame(0x81, "b"), 1002},
        {"a close with half a code", clientFrame(0x88, "\x03"), 1002},
        {"a frame over the bound, by its head alone", "\x81\xfe\x04\x01"s, 1009},
        {"a 64-bit length", "\x82\xff\x00\x00\x00\x00\x00\x01\x00\x00"s, 1009},
        {"a length with its top bit", "\x82\xff\x80\x00\x00\x00\x00\x00\x00\x01"s, 1002},
        {"fragments over the bound",
         clientFrame(0x01, std::string(600, 'a')) + clientFrame(0x80, std::string(600, 'a')), 1009},
        {"a text that is not UTF-8", clientFrame(0x81, "caf\xe9"), 1007},
        {"an overlong form", clientFrame(0x81, "\xc0\xaf"), 1007},
        {"a surrogate", clientFrame(0x81, "\xed\xa0\x80"), 1007},
        {"a cut sequence", clientFrame(0x81, "\xe2\x82"), 1007},
    };
    for (const auto& c : cases) {
        // A good text follows each bad frame, to show that the reader does not pick up again after
        // a fault.
        Read read = readAll(c.bytes + clientFrame(0x81, "then this"));
        EXPECT_EQ(read.fault, c.code) << c.what;
        // Only the fragments that came before the fault are told.
        EXPECT_TRUE(std::all_of(read.messages.begin(), read.messages.end(),
                                [](const auto& m) { return m.kind == Kind::Fragment; }))
            << c.what << ": nothing after the fault";
    }
    // The counterpart of the cut sequence: with its third byte the same character passes, as does
    // a four-byte one.
    EXPECT_FALSE(readAll(clientFrame(0x81, "\xe2\x82\xac \xf0\x9f\x9a\x97")).fault) << "UTF-8";
}

TEST(WebSocketReader, ClosesOnACloseCodeThatMayNotBeSentAndNeverEchoesIt) {
    // The code travels high byte first: 1000 is 0x03e8, sent as 0x03 and 0xe8, with the reason
    // right behind it.
    auto closeWith = [](std::uint16_t code, const std::string& reason) {
        return clientFrame(
            0x88,
            std::string{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)} + reason);
    };
    // Mostly the edges of the ranges: 999 and 1016 lie just outside the 1000s in use, 2999 and
    // 5000 just outside 3000 to 4999. 1004, 1005, 1006 and 1015 lie inside but are reserved.
    const std::uint16_t forbidden[] = {0,    999,  1004, 1005, 1006, 1015,
                                       1016, 2999, 5000, 9999, 65535};
    for (std::uint16_t code : forbidden) {
        Read read = readAll(closeWith(code, "bye") + clientFrame(0x81, "then this"));
        // The fault is the reader's own code, whatever number the client sent, and no Close
        // message carries the client's number on.
        EXPECT_EQ(read.fault, WebSocketReader::closeProtocolError) << code;
        EXPECT_TRUE(read.messages.empty()) << code;
        EXPECT_FALSE(isSendableCloseCode(code)) << code;
    }
    const std::uint16_t allowed[] = {1000, 1001, 1002, 1003, 1007, 1011, 1014, 3000, 4000, 4999};
    for (std::uint16_t code : allowed) {
        Read read = readAll(closeWith(code, "bye"));
        EXPECT_FALSE(read.fault) << code;
        ASSERT_EQ(read.messages.size(), 1u) << code;
        EXPECT_EQ(read.messages[0].closeCode, code);
        EXPECT_EQ(read.messages[0].payload, "bye");
    }
    // The code is fine here, so the fault can come from the reason alone, which must be UTF-8 like
    // a text.
    Read badReason = readAll(closeWith(1000, "caf\xe9"));
    EXPECT_EQ(badReason.fault, WebSocketReader::closeBadData);
    EXPECT_TRUE(badReason.messages.empty());
}

// Frames of every kind, cut anywhere: the same messages, and never more kept between reads
// than one unfinished frame and the fragments of one message.
TEST(WebSocketReader, KeepsAtMostOneFrameBetweenReadsWhereverTheyAreCut) {
    std::string bytes;
    for (int i = 0; i < 40; ++i) {
        // The last text grows from 0 to 39 bytes over the rounds, which shifts where the frames
        // start against the cuts; the empty one still counts as a message.
        bytes += clientFrame(0x89, "p") + clientFrame(0x8A, "") + clientFrame(0x01, "ab") +
                 clientFrame(0x80, std::string(200, 'c')) + clientFrame(0x81, std::string(i, 't'));
    }
    // Exactly the limit, so the bound itself is still allowed.
    bytes += clientFrame(0x82, std::string(limit, 'b'));
    const Read whole = readAll(bytes);
    ASSERT_FALSE(whole.fault);
    // Each round: a ping, a pong, the text's unfinished first frame (told as a fragment),
    // the text, and the last text; then the binary message.
    ASSERT_EQ(whole.messages.size(), 40u * 5u + 1u);

    // Small pieces cut inside heads; 1031 is one byte short of the biggest frame, 1024 bytes of
    // payload behind 2 + 2 + 4 bytes of head; 4096 spans many frames.
    for (std::size_t piece : {1u, 2u, 5u, 13u, 127u, 1031u, 4096u}) {
        WebSocketReader reader(limit);
        std::vector<WebSocketReader::Message> messages;
        for (std::size_t at = 0; at < bytes.size(); at += piece) {
            reader.feed(std::string_view(bytes).substr(at, piece), messages);
            // Checked after each feed, since a buffer that grew and shrank again would look fine
            // at the end.
            ASSERT_LE(reader.bufferedBytes(), reader.maxBufferedBytes()) << piece << " " << at;
            ASSERT_LE(reader.fragmentBytes(), limit) << piece << " " << at;
        }
        EXPECT_FALSE(reader.fault()) << piece;
        EXPECT_EQ(reader.bufferedBytes(), 0u) << piece;
        ASSERT_EQ(messages.size(), whole.messages.size()) << piece;
        for (std::size_t i = 0; i < messages.size(); ++i) {
            EXPECT_EQ(messages[i].kind, whole.messages[i].kind) << piece << " " << i;
            EXPECT_EQ(messages[i].payload, whole.messages[i].payload) << piece << " " << i;
        }
    }

    // A Close lets go of everything that came with it or was still coming.
    WebSocketReader reader(limit);
    std::vector<WebSocketReader::Message> messages;
    // At the Close the reader holds the 4 bytes of "part", and 3 bytes of another frame's head
    // follow in the same read; both counts must drop to zero.
    reader.feed(clientFrame(0x01, "part") + clientFrame(0x88, "\x03\xe8"s) +
                    clientFrame(0x81, "late").substr(0, 3),
                messages);
    // The unfinished text's fragment, and the Close.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].kind, Kind::Close);
    EXPECT_EQ(reader.bufferedBytes(), 0u);
    EXPECT_EQ(reader.fragmentBytes(), 0u);
}

TEST(WebSocketReader, ReadsOneMessageAtATimeAndLeavesTheRestUntaken) {
    // A proof with a flood behind it in the same read: the reader stops at the first message
    // and takes nothing after it, wherever the reads are cut; fed on, the rest reads as before.
    const std::string first = clientFrame(0x81, "proof");
    std::string flood;
    for (int i = 0; i < 500; ++i) {
        flood += clientFrame(0x8A, "") + clientFrame(0x89, std::string(125, 'p'));
    }
    flood += clientFrame(0x01, "") + clientFrame(0x00, "") + clientFrame(0x80, "end");
    const std::string bytes = first + flood;
    const Read whole = readAll(bytes);
    ASSERT_FALSE(whole.fault);

    // The sizes around first.size() matter most: one read ends exactly with the first message, the
    // next size brings one byte of the flood along.
    for (std::size_t piece :
         std::vector<std::size_t>{1, 3, 7, first.size(), first.size() + 1, 1031, bytes.size()}) {
        WebSocketReader reader(limit);
        std::vector<WebSocketReader::Message> messages;
        std::size_t at = 0;
        while (at < bytes.size()) {
            const std::string_view read = std::string_view(bytes).substr(at, piece);
            const std::size_t before = messages.size();
            // The last argument caps the messages told by this call; the return value says how
            // many bytes were used up.
            const std::size_t taken = reader.feed(read, messages, 1);
            ASSERT_LE(messages.size(), before + 1) << piece << " " << at;
            ASSERT_TRUE(taken == read.size() || messages.size() == before + 1)
                << "bytes left untaken only after a message: " << piece << " " << at;
            // Without progress the same bytes would be offered again for ever.
            ASSERT_GT(taken, 0u) << piece << " " << at;
            if (messages.size() == 1 && before == 0) {
                EXPECT_EQ(at + taken, first.size()) << "nothing after the first message, " << piece;
                EXPECT_EQ(reader.bufferedBytes(), 0u) << piece;
            }
            // Moves on by what was taken, not by the piece, so untaken bytes are offered again.
            at += taken;
        }
        EXPECT_FALSE(reader.fault()) << piece;
        ASSERT_EQ(messages.size(), whole.messages.size()) << piece;
        for (std::size_t i = 0; i < messages.size(); ++i) {
            EXPECT_EQ(messages[i].kind, whole.messages[i].kind) << piece << " " << i;
            EXPECT_EQ(messages[i].payload, whole.messages[i].payload) << piece << " " << i;
        }
    }
}

TEST(WebSocketReader, MakesTheServersFramesUnmasked) {
    EXPECT_EQ(WebSocketReader::frame(Kind::Text, "hi"), "\x81\x02hi");
    // The suffix keeps the zero length byte, at which a plain literal would end in the comparison.
    EXPECT_EQ(WebSocketReader::frame(Kind::Pong, ""), "\x8a\x00"s);
    // 200 is over 125, so the length byte is the marker 0x7e and 0x00c8 = 200 follows in two
    // bytes.
    EXPECT_EQ(WebSocketReader::frame(Kind::Text, std::string(200, 'x')).substr(0, 4),
              "\x81\x7e\x00\xc8"s);
    // 70000 does not fit 16 bits, so 0x7f announces eight bytes: 0x11170 = 65536 + 4464.
    EXPECT_EQ(WebSocketReader::frame(Kind::Binary, std::string(70000, 'x')).substr(0, 10),
              "\x82\x7f\x00\x00\x00\x00\x00\x01\x11\x70"s);
    // Length 6 is the two code bytes, 0x03f0 = 1008, and the four of "busy".
    EXPECT_EQ(WebSocketReader::closeFrame(1008, "busy"), "\x88\x06\x03\xf0"
                                                         "busy");
    // A control frame holds at most 125 bytes, so the reason is cut to 123 behind the code.
    EXPECT_EQ(WebSocketReader::closeFrame(1000, std::string(200, 'r')).size(), 2u + 125u);
}

} // namespace
} // namespace phone_web
