// The keypad page's messages and what they do to the phone's keys, on a given clock.
#include <gtest/gtest.h>
#include <phone_web/keypad_protocol.h>
#include <phone_web/keypad_session.h>
#include <phone_web/rate_limit.h>

#include <string>
#include <utility>
#include <vector>

namespace phone_web {
namespace {

using phone_tool::PhoneKey;

// Members may come in either order and with blanks between them, but a message has exactly "key"
// and "down", with a known key name and a real boolean.
TEST(KeypadProtocol, ReadsKeyMessagesAndNothingElse) {
    const struct {
        std::string text;
        PhoneKey key;
        bool down;
    } good[] = {
        {R"({"key":"1","down":true})", PhoneKey::Digit1, true},
        {R"({"down":false,"key":"#"})", PhoneKey::Hash, false},
        {R"( { "key" : "joy" , "down" : true } )", PhoneKey::Joy, true},
        {R"({"key":"up","down":false})", PhoneKey::Up, false},
    };
    for (const auto& c : good) {
        std::optional<KeypadProtocol::KeyMessage> m = KeypadProtocol::parse(c.text);
        // ASSERT, since the next lines dereference m.
        ASSERT_TRUE(m) << c.text;
        EXPECT_EQ(m->key, c.key) << c.text;
        EXPECT_EQ(m->down, c.down) << c.text;
    }
    const std::string bad[] = {
        "",
        "1",
        "press 1",
        "[]",
        "{}",
        R"({"key":"1"})",
        R"({"key":"x","down":true})",
        R"({"key":"UP","down":true})",
        R"({"key":"10","down":true})",
        R"({"key":1,"down":true})",
        R"({"key":"1","down":"true"})",
        R"({"key":"1","down":1})",
        R"({"key":"1","down":true,"more":0})",
        R"({"key":"1","down":true)",
        R"({"key":"1\u0000","down":true})",
        R"({"key":"1","down":true})" + std::string(KeypadProtocol::maxMessageBytes, ' '),
    };
    for (const std::string& text : bad) {
        EXPECT_FALSE(KeypadProtocol::parse(text)) << text;
    }
    // A heartbeat is no key message: the two readers never both accept one of these texts, so the
    // order in which a caller asks them does not matter here.
    for (const char* text : {R"({"alive":true})", R"( { "alive" : true } )"}) {
        EXPECT_TRUE(KeypadProtocol::isHeartbeat(text)) << text;
        EXPECT_FALSE(KeypadProtocol::parse(text)) << text;
    }
    for (const char* text : {R"({"alive":false})", R"({"alive":1})", R"({"alive":true,"x":0})",
                             R"({"key":"1","down":true})", "alive", "{}"}) {
        EXPECT_FALSE(KeypadProtocol::isHeartbeat(text)) << text;
    }
}

TEST(KeypadProtocol, SendsTheScreenWithTheOtherSidesBytesAsLatin1) {
    // The single byte 0xE9 is no valid UTF-8, which JSON needs, so it has to come out as the two
    // bytes of é. The whole text is compared, so the members' alphabetical order counts too.
    EXPECT_EQ(KeypadProtocol::encode({"COM1", true, "Ruvelta", "Car \"Speed\"=3\xe9", true}),
              R"({"screen":{"connected":true,"dialog":"Car \"Speed\"=3é","menu":"Ruvelta",)"
              R"("port":"COM1","reporting":true}})");
}

TEST(RateLimit, AllowsABurstThenTheRate) {
    // Forty tokens at most, refilled at 40 a second: 1,000,000 µs / 40 gives the 25,000 µs tested
    // below.
    RateLimit limit(40, 40);
    std::int64_t t = 5'000'000;
    for (int i = 0; i < 40; ++i) {
        EXPECT_TRUE(limit.take(t)) << i;
    }
    EXPECT_FALSE(limit.take(t));
    // A refused take must not restart the wait: if it did, the take one microsecond later would
    // fail as well.
    EXPECT_FALSE(limit.take(t + 24'999));
    EXPECT_TRUE(limit.take(t + 25'000)) << "one token every 25 ms";
    EXPECT_FALSE(limit.take(t + 25'000));
    // A long pause fills the bucket, and no more than that.
    t += 3'600'000'000LL;
    // An hour at this rate would be worth 144,000 tokens, yet only 40 may be taken.
    for (int i = 0; i < 40; ++i) {
        EXPECT_TRUE(limit.take(t)) << i;
    }
    EXPECT_FALSE(limit.take(t));
    // A clock that steps back gives nothing.
    EXPECT_FALSE(limit.take(t - 1'000'000));
}

// Writes down each key change the session reports. The callback holds this, so a Recorded must
// stay where it is: the session of a copy would still write into the first one's list. keys is
// declared before session and so outlives it.
struct Recorded {
    std::vector<std::pair<PhoneKey, bool>> keys;
    KeypadSession session{[this](PhoneKey key, bool pressed) { keys.emplace_back(key, pressed); }};
};

// The key is pasted in without escaping, so it must not contain a quote or a backslash.
std::string message(const char* key, bool down) {
    return std::string(R"({"key":")") + key + R"(","down":)" + (down ? "true" : "false") + "}";
}

TEST(KeypadSession, PressesAndReleasesEachKeyOnce) {
    Recorded r;
    using O = KeypadSession::Outcome;
    EXPECT_EQ(r.session.receive(message("1", true), 0), O::Pressed);
    EXPECT_EQ(r.session.receive(message("1", true), 1), O::Unchanged);
    EXPECT_EQ(r.session.receive(message("2", true), 2), O::Pressed);
    EXPECT_EQ(r.session.receive(message("1", false), 3), O::Released);
    EXPECT_EQ(r.session.receive(message("1", false), 4), O::Unchanged);
    EXPECT_EQ(r.session.receive("nonsense", 5), O::Refused);
    // A refusal reported from outside goes into the same count as the nonsense above, which makes
    // the two expected next.
    EXPECT_EQ(r.session.refuse(), O::Refused);
    EXPECT_EQ(r.session.refused(), 2u);
    // Only 2 is still held here. 1 came up earlier and must not be released a second time.
    r.session.releaseAll();
    std::vector<std::pair<PhoneKey, bool>> expected = {{PhoneKey::Digit1, true},
                                                       {PhoneKey::Digit2, true},
                                                       {PhoneKey::Digit1, false},
                                                       {PhoneKey::Digit2, false}};
    // Comparing the whole list also proves that the Unchanged and Refused messages reached no key.
    EXPECT_EQ(r.keys, expected);
}

TEST(KeypadSession, AFloodIsRefusedAndLetsGoOfEveryKey) {
    Recorded r;
    std::int64_t t = 1'000'000;
    ASSERT_EQ(r.session.receive(message("1", true), t), KeypadSession::Outcome::Pressed);
    // Starts at 1 because the press of 1 has spent a token; all share the time t, so nothing is
    // refilled. Odd i press and even i release, so 4 ends down only while messageBurst is even:
    // with 40, the last i is 39.
    for (int i = 1; i < KeypadSession::messageBurst; ++i) {
        r.session.receive(message("4", i % 2 == 1), t);
    }
    // 4 ends down. The release of 1 is over the bound: 1 and 4 must come up all the same.
    std::size_t before = r.keys.size();
    EXPECT_EQ(r.session.receive(message("1", false), t), KeypadSession::Outcome::Refused);
    EXPECT_EQ(r.session.refused(), 1u);
    // The toggling of 4 is in the record too, so only what came after the refusal is compared.
    std::vector<std::pair<PhoneKey, bool>> lettingGo(r.keys.begin() + before, r.keys.end());
    std::vector<std::pair<PhoneKey, bool>> expected = {{PhoneKey::Digit1, false},
                                                       {PhoneKey::Digit4, false}};
    EXPECT_EQ(lettingGo, expected);
    // Within the rate again, keys work again.
    EXPECT_EQ(r.session.receive(message("3", true), t + 30'000), KeypadSession::Outcome::Pressed);
}

TEST(KeypadSession, PingsCountAgainstTheRate) {
    Recorded r;
    const std::int64_t t = 1'000'000;
    ASSERT_EQ(r.session.receive(message("1", true), t), KeypadSession::Outcome::Pressed);
    // With the press before it, this loop uses up the burst exactly: pings and messages draw on
    // the same tokens.
    for (int i = 1; i < KeypadSession::messageBurst; ++i) {
        EXPECT_EQ(r.session.ping(t), KeypadSession::Outcome::Heard) << i;
    }
    EXPECT_EQ(r.session.ping(t), KeypadSession::Outcome::Refused);
    EXPECT_EQ(r.keys.back(), std::make_pair(PhoneKey::Digit1, false)) << "a flood lets go";
}

TEST(KeypadSession, LetsGoOfHeldKeysWhenThePageGoesQuiet) {
    Recorded r;
    const std::int64_t limit = KeypadSession::quietLimitUs;
    // The session's clock counts microseconds, the heartbeat constant milliseconds.
    const std::int64_t beat = KeypadProtocol::heartbeatMs * 1000;
    EXPECT_EQ(r.session.letGoAtUs(), std::nullopt) << "nothing held, nothing to let go of";
    ASSERT_EQ(r.session.receive(message("1", true), 0), KeypadSession::Outcome::Pressed);
    ASSERT_EQ(r.session.receive(message("2", true), 10), KeypadSession::Outcome::Pressed);
    // Heartbeats keep the keys down, however long they are held.
    for (std::int64_t t = beat; t <= 5 * limit; t += beat) {
        // Asked before the heartbeat is delivered, when the silence is longest: one whole beat
        // must still be under the limit.
        EXPECT_FALSE(r.session.letGoIfQuiet(t));
        EXPECT_EQ(r.session.receive(KeypadProtocol::heartbeat, t), KeypadSession::Outcome::Heard);
    }
    const std::int64_t last = 5 * limit;
    // Holds only if the loop's final heartbeat fell exactly on 5 * limit, so that must be a
    // multiple of beat. With a beat of 2 s and a limit of 5 s, the last one would come at 24 s and
    // not at 25 s.
    EXPECT_EQ(r.session.letGoAtUs(), last + limit);
    EXPECT_FALSE(r.session.letGoIfQuiet(last + limit - 1));
    EXPECT_EQ(r.keys.size(), 2u);
    // The deadline itself counts as quiet: one microsecond earlier the keys were still down.
    EXPECT_TRUE(r.session.letGoIfQuiet(last + limit));
    std::vector<std::pair<PhoneKey, bool>> expected = {{PhoneKey::Digit1, true},
                                                       {PhoneKey::Digit2, true},
                                                       {PhoneKey::Digit1, false},
                                                       {PhoneKey::Digit2, false}};
    EXPECT_EQ(r.keys, expected);
    EXPECT_EQ(r.session.letGoAtUs(), std::nullopt);
    // With the keys let go there is no deadline left, so further silence releases nothing twice.
    EXPECT_FALSE(r.session.letGoIfQuiet(last + 3 * limit));

    // A page that only pings is heard as well; a page that comes back presses again.
    ASSERT_EQ(r.session.receive(message("1", true), 10 * limit), KeypadSession::Outcome::Pressed);
    EXPECT_EQ(r.session.ping(10 * limit + beat), KeypadSession::Outcome::Heard);
    // The ping moved the deadline on by one beat; counted from the press it would be 11 * limit.
    EXPECT_EQ(r.session.letGoAtUs(), 10 * limit + beat + limit);
}

} // namespace
} // namespace phone_web
