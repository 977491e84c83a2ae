// The keypad's challenge, proof and sealed messages, with the host's HMAC: what a page that
// holds the secret can do, and what a sniffer or a forger cannot.
#include <toolkit/crypto.h>

#include <gtest/gtest.h>
#include <phone_web/base64url.h>
#include <phone_web/keypad_auth.h>

#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

namespace phone_web {
namespace {

using Json = nlohmann::json;

// Consecutive bytes make a challenge that is easy to tell apart: 0x20 gives 0x20 to 0x3F. A
// different first byte gives a different challenge, and the cast wraps past 0xFF.
std::array<std::uint8_t, 32> challengeBytes(std::uint8_t first) {
    std::array<std::uint8_t, 32> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(first + i);
    }
    return bytes;
}

// Takes the raw 32 bytes of the MAC, not a hex text, and makes 43 characters of them.
std::string b64u(const std::array<std::uint8_t, 32>& mac) {
    return base64urlEncode(std::string_view(reinterpret_cast<const char*>(mac.data()), 32));
}

// The page's side, written from the protocol rather than from KeypadAuth.
struct Page {
    // The secret's raw bytes, as the HMAC takes them, not its base64url spelling.
    std::string key;
    // The challenge as the text in the JSON message; it goes into the MACs undecoded.
    std::string challenge;
    // The last number seal() used. Calls to sealAs() leave it alone.
    std::uint64_t sent = 0;

    std::string proof() const {
        return Json{{"proof", b64u(toolkit::hmacSha256(key, "deskcar-keypad proof\n" + challenge))}}
            .dump();
    }
    // Seals with whatever number and label the test asks for and gives it a MAC that is correct
    // for them. A refusal can then be put down to the number or the label, not to a broken MAC.
    std::string sealAs(std::uint64_t n, const std::string& inner,
                       const std::string& label = "deskcar-keypad page\n") const {
        std::string mac = b64u(
            toolkit::hmacSha256(key, label + challenge + "\n" + std::to_string(n) + "\n" + inner));
        return Json{{"n", n}, {"msg", inner}, {"mac", mac}}.dump();
    }
    // Counts up before sealing, so the first message has number 1, the first one open() takes.
    std::string seal(const std::string& inner) { return sealAs(++sent, inner); }
};

// Holds one KeypadAuth and the Page that talks to it, both with the same secret and challenge but
// neither proven yet. A test that opens messages must first pass page_.proof() to acceptProof().
class KeypadAuthTest : public ::testing::Test {
protected:
    KeypadAuthTest()
        : secret_(*WebSecret::fromText("AARBQzMONluMUJxQMD0THd")),
          auth_(secret_, toolkit::hmacSha256, challengeBytes(0x20)) {
        page_.key = secret_.bytes();
        // The page reads the challenge from the message, as a real one would, rather than from the
        // bytes given to auth_.
        page_.challenge = Json::parse(auth_.challengeMessage()).at("challenge");
    }

    // Must stay declared before auth_: members are built in the order of their declaration, and
    // auth_ is built from this one.
    WebSecret secret_;
    KeypadAuth auth_;
    Page page_;
};

const std::string press = R"({"key":"1","down":true})";

TEST_F(KeypadAuthTest, TheChallengeProofAndMacsAreTheProtocolsToTheBit) {
    // Worked out apart from this program (Python's hmac module), so both sides of the protocol
    // are held to the same texts.
    EXPECT_EQ(auth_.challengeMessage(),
              R"({"challenge":"ICEiIyQlJicoKSorLC0uLzAxMjM0NTY3ODk6Ozw9Pj8"})");
    // The proof has to come before open(), which gives nothing until it is accepted.
    EXPECT_TRUE(auth_.acceptProof(R"({"proof":"j-d3NdnwVnNC9_M5D4czJOcvre_2L3w836sJBzSgAcA"})"));
    EXPECT_EQ(auth_.open(R"({"n":1,"msg":"{\"key\":\"1\",\"down\":true}",)"
                         R"("mac":"mY1Sx5NZ3vwKFSdVHkmzK5w4skWH37qo4NlJgmFprgc"})"),
              press);
    // Number 1 again, although a page message was just opened: the two directions count
    // separately.
    EXPECT_EQ(auth_.seal(R"({"in_use":true})"),
              R"({"n":1,"msg":"{\"in_use\":true}",)"
              R"("mac":"YeiJCjfj4qQGCJ8a3YCGgjdfZXd1lU7W3boUv1jD91k"})");
}

TEST_F(KeypadAuthTest, EveryChallengeIsItsOwn) {
    KeypadAuth other(secret_, toolkit::hmacSha256, challengeBytes(0x21));
    EXPECT_NE(other.challengeMessage(), auth_.challengeMessage());
    Json challenge = Json::parse(auth_.challengeMessage());
    ASSERT_EQ(challenge.size(), 1u);
    EXPECT_EQ(base64urlDecode(challenge.at("challenge").get<std::string>())->size(), 32u);
}

TEST(KeypadAuthProof, OnlyARightFirstAnswerInTimeProves) {
    const WebSecret secret = *WebSecret::fromText("AARBQzMONluMUJxQMD0THd");
    // Differs from the first secret in its first byte alone, 1 instead of 0.
    const WebSecret otherSecret = *WebSecret::fromText("AQXDHrNDZygPZGaKMO0NSj");
    // Each call gives an unproven KeypadAuth with the same challenge, so the proof worked out once
    // from probe fits them all.
    auto make = [&] { return KeypadAuth(secret, toolkit::hmacSha256, challengeBytes(0x20)); };
    KeypadAuth probe = make();
    Page page{secret.bytes(), Json::parse(probe.challengeMessage()).at("challenge")};
    Page wrongKey{otherSecret.bytes(), page.challenge};
    // The right challenge ends in 8 where this one ends in 4, which turns the last byte from 0x3F
    // into 0x3E.
    Page wrongChallenge{secret.bytes(), "ICHdTwDqAoroBZjtWV3bBvPtRmF2ZDY3YDq9Rmg0Mo3"};
    std::string right = page.proof();
    std::string flipped = right;
    // {"proof":" takes 10 characters, so index 12 is the third character of the MAC. Its
    // replacement is from the alphabet too and the JSON stays whole, leaving only the comparison
    // of MACs to refuse it.
    flipped[12] = flipped[12] == 'A' ? 'B' : 'A';
    // The time limit is exclusive: one microsecond before proofTimeoutUs still proves, exactly
    // proofTimeoutUs is late. The other wrong answers come at time 0, so lateness cannot be what
    // refuses them.
    const struct {
        const char* what;
        std::string message;
        std::int64_t sinceChallengeUs;
        bool proven;
    } cases[] = {
        {"right", right, 0, true},
        {"right, just in time", right, KeypadAuth::proofTimeoutUs - 1, true},
        {"late", right, KeypadAuth::proofTimeoutUs, false},
        {"another secret's", wrongKey.proof(), 0, false},
        {"another challenge's", wrongChallenge.proof(), 0, false},
        {"one character off", flipped, 0, false},
        {"the MAC in hex", Json{{"proof", std::string(64, 'a')}}.dump(), 0, false},
        {"empty proof", R"({"proof":""})", 0, false},
        {"not a string", R"({"proof":1})", 0, false},
        {"another member too", Json{{"proof", Json::parse(right).at("proof")}, {"x", 1}}.dump(), 0,
         false},
        {"a key message instead", press, 0, false},
        {"a sealed message instead", page.sealAs(1, press), 0, false},
        {"not JSON", "proof", 0, false},
        {"nothing", "", 0, false},
    };
    for (const auto& c : cases) {
        KeypadAuth auth = make();
        EXPECT_EQ(auth.acceptProof(c.message, c.sinceChallengeUs), c.proven) << c.what;
        EXPECT_EQ(auth.proven(), c.proven) << c.what;
        // A wrong first answer is final; so is a right one.
        EXPECT_FALSE(auth.acceptProof(right)) << c.what;
        EXPECT_EQ(auth.proven(), c.proven) << c.what;
    }
    KeypadAuth waiting = make();
    EXPECT_FALSE(waiting.proven());
    // The message itself is sealed correctly with number 1; only the missing proof stands in its
    // way.
    EXPECT_EQ(waiting.open(page.sealAs(1, press)), std::nullopt) << "before the proof";
}

TEST_F(KeypadAuthTest, SealedPageMessagesAreOpenedInOrderOnly) {
    ASSERT_TRUE(auth_.acceptProof(page_.proof()));
    EXPECT_EQ(auth_.open(page_.seal(press)), press);
    EXPECT_EQ(auth_.open(page_.seal(R"({"alive":true})")), R"({"alive":true})");
    const std::string release = R"({"key":"1","down":false})";
    // Two messages have been opened, so 3 is the number expected next. The altered copies below
    // start from this valid message and change one thing each, and most of them keep its MAC.
    std::string third = page_.sealAs(3, release);
    Json tampered = Json::parse(third);
    tampered["msg"] = R"({"key":"2","down":false})";
    Json hexMac = Json::parse(third);
    hexMac["mac"] = std::string(64, '0');
    Json floatN = Json::parse(third);
    // Equal to 3 in value but written as 3.0, so it is the type of the number that must be
    // refused.
    floatN["n"] = 3.0;
    Json textN = Json::parse(third);
    textN["n"] = "3";
    Json extra = Json::parse(third);
    extra["x"] = 1;
    // The rows with a wrong number or label carry a MAC that is right for what they say. That
    // shows the number is checked as well as the MAC, and that a phone message or a proof cannot
    // be passed off as a page message.
    const struct {
        const char* what;
        std::string message;
    } refused[] = {
        {"a replay of the first (same N)", page_.sealAs(1, press)},
        {"a replay of the second", page_.sealAs(2, R"({"alive":true})")},
        {"N skipped", page_.sealAs(4, release)},
        {"N zero", page_.sealAs(0, release)},
        {"the inner text changed", tampered.dump()},
        {"a MAC of zeros", hexMac.dump()},
        {"N not an integer", floatN.dump()},
        {"N a string", textN.dump()},
        {"N negative", R"({"n":-3,"msg":"{}","mac":"x"})"},
        {"the phone's label", page_.sealAs(3, release, "deskcar-keypad phone\n")},
        {"the proof's label", page_.sealAs(3, release, "deskcar-keypad proof\n")},
        {"unsealed", release},
        {"a member missing", R"({"n":3,"msg":"{}"})"},
        {"a member too many", extra.dump()},
        {"not JSON", third.substr(0, third.size() - 1)},
        {"a JSON array", "[" + third + "]"},
        {"over 256 bytes",
         page_.sealAs(3, R"({"key":"1","down":false,"pad":")" + std::string(200, ' ') + "\"}")},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(auth_.open(c.message), std::nullopt) << c.what;
    }
    // None of those moved the counter: the page's own third message is still next.
    EXPECT_EQ(auth_.open(third), release);
    EXPECT_EQ(auth_.open(third), std::nullopt) << "and only once";
}

// The 64 characters contain ten quotes, each of which gains a backslash inside the JSON string,
// making 74. With the member names, the number 1 and the 43 characters of the MAC, the sealed
// message comes to 142.
TEST_F(KeypadAuthTest, ALongInnerTextStillFitsWhileTheWholeIsWithinBound) {
    ASSERT_TRUE(auth_.acceptProof(page_.proof()));
    // The largest inner text the protocol takes, quotes and all.
    std::string inner = R"({"key":"1","down":true,"pad":")" + std::string(32, 'x') + "\"}";
    ASSERT_EQ(inner.size(), 64u);
    std::string sealed = page_.sealAs(1, inner);
    EXPECT_LE(sealed.size(), KeypadAuth::maxSealedBytes);
    EXPECT_EQ(auth_.open(sealed), inner);
}

TEST_F(KeypadAuthTest, SealedPhoneMessagesCountUpAndCarryTheirTextSafely) {
    ASSERT_TRUE(auth_.acceptProof(page_.proof()));
    // A plain text, one whose own backslash escapes are escaped again on the way, and one with raw
    // UTF-8 bytes. The MAC is over the text as it reads after parsing, not over its escaped form.
    const std::vector<std::string> inners = {
        R"({"in_use":true})",
        R"({"screen":{"dialog":"Speed \"1\"\n","menu":"caf\u00e9"}})",
        "caf\xc3\xa9 \xe2\x86\x92",
    };
    for (std::size_t i = 0; i < inners.size(); ++i) {
        Json sealed = Json::parse(auth_.seal(inners[i]));
        ASSERT_EQ(sealed.size(), 3u);
        EXPECT_EQ(sealed.at("n"), i + 1);
        EXPECT_EQ(sealed.at("msg"), inners[i]);
        EXPECT_EQ(
            sealed.at("mac"),
            b64u(toolkit::hmacSha256(page_.key, "deskcar-keypad phone\n" + page_.challenge + "\n" +
                                                    std::to_string(i + 1) + "\n" + inners[i])));
    }
    // A byte that is not UTF-8 cannot travel in a JSON string: it is replaced, and the MAC is
    // over what the page reads.
    Json sealed = Json::parse(auth_.seal("a\xff"));
    // The byte 0xFF arrives as U+FFFD, the three bytes EF BF BD. Three messages were sealed in the
    // loop, so this one has number 4.
    const std::string carried = sealed.at("msg");
    EXPECT_EQ(carried, "a\xef\xbf\xbd");
    EXPECT_EQ(sealed.at("mac"),
              b64u(toolkit::hmacSha256(page_.key, "deskcar-keypad phone\n" + page_.challenge +
                                                      "\n4\n" + carried)));
}

TEST_F(KeypadAuthTest, ACapturedSessionReplayedOnANewConnectionIsRefusedWhole) {
    // The proof is entry 0 and the sealed messages follow, which is why the loops over them start
    // at 1.
    std::vector<std::string> captured = {page_.proof()};
    ASSERT_TRUE(auth_.acceptProof(captured[0]));
    for (const char* inner : {R"({"key":"1","down":true})", R"({"alive":true})",
                              R"({"key":"2","down":true})", R"({"key":"1","down":false})"}) {
        captured.push_back(page_.seal(inner));
        ASSERT_TRUE(auth_.open(captured.back()));
    }
    // The sniffer's connection has a challenge of its own: the captured proof fails and the
    // connection goes; a server that took the messages anyway would still refuse each.
    KeypadAuth replayed(secret_, toolkit::hmacSha256, challengeBytes(0x40));
    EXPECT_FALSE(replayed.acceptProof(captured[0]));
    for (std::size_t i = 1; i < captured.size(); ++i) {
        EXPECT_EQ(replayed.open(captured[i]), std::nullopt) << i;
    }
    // Even a sniffer that could prove itself some other way gets nothing from them.
    KeypadAuth proven(secret_, toolkit::hmacSha256, challengeBytes(0x40));
    // This page holds the real secret and answers the new challenge, so the connection is properly
    // proven. The first captured message even has the number expected next, 1, and is refused
    // because its MAC covers the old challenge.
    Page fresh{secret_.bytes(), Json::parse(proven.challengeMessage()).at("challenge")};
    ASSERT_TRUE(proven.acceptProof(fresh.proof()));
    for (std::size_t i = 1; i < captured.size(); ++i) {
        EXPECT_EQ(proven.open(captured[i]), std::nullopt) << i;
    }
    // Nor does anything of the capture hold the secret, in any spelling.
    for (const std::string& frame : captured) {
        // Looks for the secret both as base64url text and as raw bytes.
        EXPECT_EQ(frame.find(secret_.text()), std::string::npos);
        EXPECT_EQ(frame.find(secret_.bytes()), std::string::npos);
    }
}

TEST(Base64url, EncodesAndDecodesOnlyTheOneSpellingOfTheBytes) {
    // Covers one, two and three bytes in the last group, the two characters that differ from plain
    // base64 (FB FF BF gives 62, 63, 62, 63, so "-_-_"), and zero bytes, which must not end the
    // text early.
    const struct {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"", ""},
        {"f", "Zg"},
        {"fo", "Zm8"},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg"},
        {"fooba", "Zm9vYmE"},
        {"foobar", "Zm9vYmFy"},
        {"\xfb\xff\xbf", "-_-_"},
        {std::string("\0\0", 2), "AAA"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base64urlEncode(c.bytes), c.text);
        EXPECT_EQ(base64urlDecode(c.text), c.bytes) << c.text;
    }
    // "Zh" and "Zm9" would decode to the same bytes as "Zg" and "Zm8" if their spare low bits were
    // ignored; those bits must be zero. "Z" and "Zm9vY" leave one character over, whose 6 bits
    // cannot fill a byte. Padding, blanks, line ends and the characters of plain base64 are
    // refused too.
    for (const char* text :
         {"Zg==", "Zm9v=", "Z", "Zm9vY", "Zh", "Zm9", "+/+/", "Zm 9v", "Zm9v\n", "Zm\x80v"}) {
        EXPECT_EQ(base64urlDecode(text), std::nullopt) << text;
    }
}

TEST(WebSecret, Holds128BitsFromTheRandomSourceInBase64url) {
    std::set<std::string> seen;
    for (int i = 0; i < 32; ++i) {
        std::optional<WebSecret> secret = WebSecret::generate(toolkit::randomBytes);
        ASSERT_TRUE(secret);
        ASSERT_EQ(secret->bytes().size(), WebSecret::byteCount);
        ASSERT_EQ(secret->text().size(), WebSecret::textLength);
        EXPECT_EQ(base64urlDecode(secret->text()), secret->bytes());
        EXPECT_EQ(WebSecret::fromText(secret->text())->bytes(), secret->bytes());
        // With 128 random bits, a repeat among 32 secrets is practically impossible, so a smaller
        // set points to a source that repeats itself.
        seen.insert(secret->text());
    }
    EXPECT_EQ(seen.size(), 32u);
    EXPECT_EQ(WebSecret::generate([](std::span<std::uint8_t>) { return false; }), std::nullopt)
        << "a failing random source gives no secret";
    // An empty function object must also give no secret; calling an empty std::function would
    // throw.
    EXPECT_EQ(WebSecret::generate(RandomBytes{}), std::nullopt);
    // In turn: nothing, one character short, spare bits that are not zero ('x' is 49, 'w' is 48),
    // padding, two characters too many, and a '+', which this alphabet does not have.
    for (const char* text :
         {"", "AAECAwQFBgcICQoLDA0OD", "AAECAwQFBgcICQoLDA0ODx",
          "AARBQzMONluMUJxQMD0THd==", "AARBQzMONluMUJxQMD0THdAA", "AAECAwQFBgcICQoLDA0OD+"}) {
        EXPECT_EQ(WebSecret::fromText(text), std::nullopt) << text;
    }
}

} // namespace
} // namespace phone_web
