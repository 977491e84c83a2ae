#pragma once

#include <phone_tool/phone_key.h>

#include <string>

namespace phone_tool {

// The keypad event report a phone sends while keypad reporting is on:
// "\r\n+CKEV: <key>,<1|0>\r\n". The key position holds the characters of the phone's default
// (GSM) alphabet: '^' for navigation up is the escape 0x1B followed by 0x14 there, and the
// joystick press is ":J".
class KeyReport {
public:
    // The characters that stand for `key` in the report.
    static std::string keyCharacters(PhoneKey key);
    static std::string encode(PhoneKey key, bool pressed);
};

} // namespace phone_tool
