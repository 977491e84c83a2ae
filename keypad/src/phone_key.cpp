/*
 * Gives each phone key a name and finds the key for a name. keyFromName compares against keyName
 * for each entry of allPhoneKeys, so both directions share one set of names.
 */
#include <phone_tool/ascii_case.h>
#include <phone_tool/phone_key.h>

namespace phone_tool {

std::string_view keyName(PhoneKey key) {
    switch (key) {
    case PhoneKey::Digit0:
        return "0";
    case PhoneKey::Digit1:
        return "1";
    case PhoneKey::Digit2:
        return "2";
    case PhoneKey::Digit3:
        return "3";
    case PhoneKey::Digit4:
        return "4";
    case PhoneKey::Digit5:
        return "5";
    case PhoneKey::Digit6:
        return "6";
    case PhoneKey::Digit7:
        return "7";
    case PhoneKey::Digit8:
        return "8";
    case PhoneKey::Digit9:
        return "9";
    case PhoneKey::Star:
        return "*";
    case PhoneKey::Hash:
        return "#";
    case PhoneKey::Up:
        return "up";
    case PhoneKey::Down:
        return "down";
    case PhoneKey::Left:
        return "left";
    case PhoneKey::Right:
        return "right";
    case PhoneKey::Joy:
        return "joy";
    }
    // Reached only by a value outside the cases above.
    return "?";
}

// Letter case is ignored, so "UP" gives Up. A new key needs both a case in keyName and an entry in
// allPhoneKeys to be found here.
std::optional<PhoneKey> keyFromName(std::string_view name) {
    for (PhoneKey key : allPhoneKeys) {
        if (equalsIgnoringAsciiCase(keyName(key), name)) {
            return key;
        }
    }
    return std::nullopt;
}

} // namespace phone_tool
