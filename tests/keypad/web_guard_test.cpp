// The keypad server's guard, without a network: request heads and which of them are served.
#include <gtest/gtest.h>
#include <phone_web/request_guard.h>
#include <phone_web/request_head.h>
#include <phone_web/websocket_frames.h>

#include <optional>
#include <string>

namespace phone_web {
namespace {

// The head is parsed with more text behind its blank line, as bytes can arrive together: that text
// must neither disturb the parse nor count in the length.
TEST(RequestHead, ParsesTheRequestLineAndFields) {
    const std::string head =
        "GET /x HTTP/1.1\r\nHost:  127.0.0.1:80 \r\nX-Two: a\r\nx-two: b\r\n\r\n";
    RequestHead::Parsed parsed = RequestHead::parse(head + "body");
    ASSERT_EQ(parsed.status, RequestHead::Status::Complete);
    EXPECT_EQ(parsed.length, head.size());
    EXPECT_EQ(parsed.head.method, "GET");
    EXPECT_EQ(parsed.head.target, "/x");
    // The lookup in lower case finds "Host", and the blanks on both sides of the value are gone.
    EXPECT_EQ(parsed.head.field("host"), "127.0.0.1:80");
    EXPECT_EQ(parsed.head.count("x-two"), 2u);
    EXPECT_EQ(parsed.head.field("x-two"), std::nullopt) << "a repeated field has no one value";
}

TEST(RequestHead, WaitsForTheBlankLineAndRefusesWhatBreaksTheGrammar) {
    // The field line is whole but the blank line has not come, so more bytes could still complete
    // this head: it is Incomplete, not Malformed.
    EXPECT_EQ(RequestHead::parse("GET / HTTP/1.1\r\nHost: a\r\n").status,
              RequestHead::Status::Incomplete);
    // Each head ends in its blank line and breaks the grammar in one place, so Malformed can come
    // neither from a missing end nor from a second mistake.
    const char* malformed[] = {
        "GET /\r\n\r\n",                        // no version
        "GET / HTTP/2\r\n\r\n",                 // not HTTP/1.x
        "G(T / HTTP/1.1\r\n\r\n",               // method not a token
        "GET / x HTTP/1.1\r\n\r\n",             // a blank in the target
        "GET / HTTP/1.1\r\nNo colon\r\n\r\n",   // field without a colon
        "GET / HTTP/1.1\r\n folded: x\r\n\r\n", // obsolete line folding
        "GET / HTTP/1.1\r\nA: b\x01\r\n\r\n",   // a control in a value
        "GET /\xff HTTP/1.1\r\n\r\n",           // a byte above ASCII in the target
    };
    for (const char* head : malformed) {
        EXPECT_EQ(RequestHead::parse(head).status, RequestHead::Status::Malformed) << head;
    }
    // The 19 bytes before the x's put this head over maxBytes. It has no blank line, so without
    // the bound it would be Incomplete, and a reader would go on collecting bytes for it.
    std::string huge = "GET / HTTP/1.1\r\nA: " + std::string(RequestHead::maxBytes, 'x');
    EXPECT_EQ(RequestHead::parse(huge).status, RequestHead::Status::Malformed);
    // Ending the head properly does not save it: the bound holds for complete heads as well.
    EXPECT_EQ(RequestHead::parse(huge + "\r\n\r\n").status, RequestHead::Status::Malformed);
}

TEST(RequestGuard, ServesThePageAtTheRootAndItsWebSocketAtKeysOnlyForTheHostAndOrigin) {
    const std::string authority = "192.168.1.20:8080";
    // Connection is a comma-separated list, so the guard has to find Upgrade behind keep-alive;
    // the one case served as Keys depends on that.
    const std::string upgradeOnly = "Upgrade: websocket\r\nConnection: keep-alive, Upgrade\r\n";
    const std::string version = "Sec-WebSocket-Version: 13\r\n";
    const std::string upgrade =
        upgradeOnly + "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n" + version;
    // A handshake that is right except for the given key, so that the verdict turns on the key
    // alone.
    auto keyed = [&](const std::string& key) {
        return upgradeOnly + "Sec-WebSocket-Key: " + key + "\r\n" + version;
    };
    const std::string origin = "Origin: http://192.168.1.20:8080\r\n";
    // Parsing must succeed first, so that the cases test the guard and not the parser. This is
    // EXPECT because ASSERT returns without a value, which a lambda that returns a verdict cannot
    // do.
    auto judge = [&](const std::string& requestLine, const std::string& fields) {
        RequestHead::Parsed parsed = RequestHead::parse(requestLine + "\r\n" + fields + "\r\n");
        EXPECT_EQ(parsed.status, RequestHead::Status::Complete) << requestLine;
        return RequestGuard::judge(parsed.head, authority);
    };
    using V = RequestGuard::Verdict;
    const std::string host = "Host: 192.168.1.20:8080\r\n";
    const struct {
        std::string line;
        // Every field line brings its own CRLF; judge() adds the one after the request line and
        // the closing blank line.
        std::string fields;
        V verdict;
    } cases[] = {
        {"GET / HTTP/1.1", host, V::Page},
        {"GET / HTTP/1.0", host, V::Page},
        {"GET /keys HTTP/1.1", host + upgrade + origin, V::Keys},
        // The secret's old place, and every other path: a browser never sends the fragment.
        {"GET /S3cr3t-S3cr3t_S3cr3t00 HTTP/1.1", host, V::Forbidden},
        {"GET /S3cr3t-S3cr3t_S3cr3t00/keys HTTP/1.1", host + upgrade + origin, V::Forbidden},
        {"GET /favicon.ico HTTP/1.1", host, V::Forbidden},
        {"GET /index.html HTTP/1.1", host, V::Forbidden},
        {"GET //keys HTTP/1.1", host + upgrade + origin, V::Forbidden},
        {"GET /keys/ HTTP/1.1", host + upgrade + origin, V::Forbidden},
        {"GET /Keys HTTP/1.1", host + upgrade + origin, V::Forbidden},
        {"GET /?x HTTP/1.1", host, V::Forbidden},
        {"GET /#x HTTP/1.1", host, V::Forbidden},
        {"GET /keys?x HTTP/1.1", host + upgrade + origin, V::Forbidden},
        {"GET /../etc/passwd HTTP/1.1", host, V::Forbidden},
        {"GET * HTTP/1.1", host, V::Forbidden},
        {"POST / HTTP/1.1", host, V::Forbidden},
        {"HEAD / HTTP/1.1", host, V::Forbidden},
        {"GET http://192.168.1.20:8080/ HTTP/1.1", host, V::Forbidden},
        {"GET / HTTP/1.1", "", V::Forbidden},
        {"GET / HTTP/1.1", "Host: evil.example:8080\r\n", V::Forbidden},
        {"GET / HTTP/1.1", "Host: 192.168.1.20\r\n", V::Forbidden},
        {"GET / HTTP/1.1", host + host, V::Forbidden},
        {"GET / HTTP/1.1", host + "Content-Length: 3\r\n", V::Forbidden},
        {"GET / HTTP/1.1", host + "Transfer-Encoding: chunked\r\n", V::Forbidden},
        {"GET / HTTP/1.1", host + upgrade + origin, V::Forbidden},
        {"GET /keys HTTP/1.1", host, V::Forbidden},
        {"GET /keys HTTP/1.1", host + upgrade, V::Forbidden},
        {"GET /keys HTTP/1.1",
         "Host: evil.example:8080\r\n" + upgrade + "Origin: http://evil.example:8080\r\n",
         V::Forbidden},
        {"GET /keys HTTP/1.1", host + upgrade + "Origin: http://evil.example\r\n", V::Forbidden},
        {"GET /keys HTTP/1.1", host + upgrade + "Origin: https://192.168.1.20:8080\r\n",
         V::Forbidden},
        {"GET /keys HTTP/1.1", host + upgrade + "Origin: null\r\n", V::Forbidden},
        {"GET /keys HTTP/1.1", host + upgrade + origin + "Origin: http://evil.example\r\n",
         V::Forbidden},
        {"GET /keys HTTP/1.1", host + "Upgrade: h2c\r\nConnection: Upgrade\r\n" + origin,
         V::Forbidden},
        {"GET /keys HTTP/1.0", host + upgrade + origin, V::Forbidden},
        // At "/keys", but not a WebSocket handshake as RFC 6455 has it.
        {"GET /keys HTTP/1.1", host + upgradeOnly + version + origin, V::BadRequest},
        {"GET /keys HTTP/1.1", host + keyed("x") + origin, V::BadRequest},
        {"GET /keys HTTP/1.1",
         host + upgrade + "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n" + origin,
         V::BadRequest},
        {"GET /keys HTTP/1.1",
         host + upgradeOnly + "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n" + origin,
         V::BadRequest},
        {"GET /keys HTTP/1.1",
         host + upgradeOnly + "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n" +
             "Sec-WebSocket-Version: 8\r\n" + origin,
         V::BadRequest},
        // A broken key elsewhere is still only forbidden.
        {"GET /other HTTP/1.1", host + keyed("x") + origin, V::Forbidden},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(judge(c.line, c.fields), c.verdict) << c.line << "\n" << c.fields;
    }
}

// Sixteen bytes are 128 bits: 21 characters carry 126 of them, the 22nd the last two, and "=="
// fills up to 24. The four spare bits of the 22nd character must be zero, so that each key has a
// single spelling.
TEST(RequestGuard, KnowsAWebSocketKeyFromSixteenBytesInBase64) {
    // The last characters before the padding, Q, A and w, stand for 16, 0 and 48, whose low four
    // bits are zero. The third key also covers "/" and "+".
    for (const char* key :
         {"dGhlIHNhbXBsZSBub25jZQ==", "AAAAAAAAAAAAAAAAAAAAAA==", "/+/+/+/+/+/+/+/+/+/+/w=="}) {
        EXPECT_TRUE(isWebSocketKey(key)) << key;
    }
    // Several of these have the right 24 characters, so a check of the length alone would let them
    // in. R stands for 17, one more than Q, which sets a spare bit.
    for (const char* key : {
             "", "x",
             "dGhlIHNhbXBsZSBub25jZQ=",   // short
             "dGhlIHNhbXBsZSBub25jZQ===", // long
             "dGhlIHNhbXBsZSBub25jZR==",  // bits past the 16th byte
             "dGhlIHNhbXBsZSBub25j ZQ==", // a blank
             "dGhlIHNhbXBsZSBub25jZQ-_",  // base64url, no padding
             "dGhlIHNhbXBsZSBub25jZQAA",  // 18 bytes
             "dGhlIHNhbXBsZSBub2=jZQ==",  // padding inside
         }) {
        EXPECT_FALSE(isWebSocketKey(key)) << key;
    }
}

} // namespace
} // namespace phone_web
