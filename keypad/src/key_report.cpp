/*
 * Makes up the +CKEV report of a key's press or release: Down pressed gives "v,1" after the
 * prefix, framed by CR LF on both sides.
 */
#include <phone_tool/key_report.h>

namespace phone_tool {

std::string KeyReport::keyCharacters(PhoneKey key) {
    switch (key) {
    case PhoneKey::Up:
        return std::string("\x1b\x14", 2);
    case PhoneKey::Down:
        return "v";
    case PhoneKey::Left:
        return "<";
    case PhoneKey::Right:
        return ">";
    case PhoneKey::Joy:
        return ":J";
    default:
        return std::string(keyName(key));
    }
}

std::string KeyReport::encode(PhoneKey key, bool pressed) {
    return "\r\n+CKEV: " + keyCharacters(key) + (pressed ? ",1\r\n" : ",0\r\n");
}

} // namespace phone_tool
