/*
 * Encodes each phone key, pressed and released, and checks the report twice: against the exact
 * text, and through a small decoder that reads it the way the receiving side does. The second half
 * checks that key names and keys turn into each other and that near misses are refused.
 */
#include <gtest/gtest.h>
#include <phone_tool/key_report.h>
#include <phone_tool/phone_key.h>

#include <string>

namespace phone_tool {
namespace {

// What deskcar makes of a report read as one piece: the two outer line ends dropped, the
// character after "+CKEV: " is the key, and a last character '1' means pressed.
struct Decoded {
    char key;
    bool pressed;
};
// "+CKEV: " is 7 characters, so the key is at index 7 once the outer line ends are gone.
// "\r\n+CKEV: 5,1\r\n" is trimmed to "+CKEV: 5,1", which gives '5' and pressed. A text too short
// for a key gives '\0' and not pressed.
Decoded decodeAsDeskcarDoes(const std::string& text) {
    std::string trimmed = text.size() > 4 ? text.substr(2, text.size() - 4) : std::string();
    return {trimmed.size() >= 8 ? trimmed[7] : '\0', !trimmed.empty() && trimmed.back() == '1'};
}

TEST(KeyReport, EncodesEveryKeyAsDeskcarExpects) {
    // Up and Joy are sent as two characters, but the decoder sees only the first, so the expected
    // decoded key is '\x1b' or ':'.
    const struct {
        PhoneKey key;
        std::string characters;
        char decoded;
    } cases[] = {
        {PhoneKey::Digit0, "0", '0'},       {PhoneKey::Digit1, "1", '1'},
        {PhoneKey::Digit2, "2", '2'},       {PhoneKey::Digit3, "3", '3'},
        {PhoneKey::Digit4, "4", '4'},       {PhoneKey::Digit5, "5", '5'},
        {PhoneKey::Digit6, "6", '6'},       {PhoneKey::Digit7, "7", '7'},
        {PhoneKey::Digit8, "8", '8'},       {PhoneKey::Digit9, "9", '9'},
        {PhoneKey::Star, "*", '*'},         {PhoneKey::Hash, "#", '#'},
        {PhoneKey::Up, "\x1b\x14", '\x1b'}, {PhoneKey::Down, "v", 'v'},
        {PhoneKey::Left, "<", '<'},         {PhoneKey::Right, ">", '>'},
        {PhoneKey::Joy, ":J", ':'},
    };
    for (const auto& c : cases) {
        for (bool pressed : {true, false}) {
            std::string report = KeyReport::encode(c.key, pressed);
            EXPECT_EQ(report, "\r\n+CKEV: " + c.characters + (pressed ? ",1" : ",0") + "\r\n")
                << keyName(c.key);
            Decoded d = decodeAsDeskcarDoes(report);
            EXPECT_EQ(d.key, c.decoded) << keyName(c.key);
            EXPECT_EQ(d.pressed, pressed) << keyName(c.key);
        }
    }
}

TEST(PhoneKeyNames, NameEveryKeyOnceAndReadBack) {
    // Reading each name back also proves the names distinct: two keys sharing one name could not
    // both come back.
    for (PhoneKey key : allPhoneKeys) {
        EXPECT_EQ(keyFromName(keyName(key)), key);
    }
    EXPECT_EQ(keyFromName("UP"), PhoneKey::Up);
    EXPECT_EQ(keyFromName("Joy"), PhoneKey::Joy);
    // Case is ignored, as the two lines above show, but blanks are not trimmed and a longer word
    // is not cut to a known name.
    for (const char* wrong : {"", "10", "a", "upp", "* ", "enter"}) {
        EXPECT_FALSE(keyFromName(wrong)) << wrong;
    }
}

} // namespace
} // namespace phone_tool
