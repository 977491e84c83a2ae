#pragma once

#include <optional>
#include <string_view>

namespace phone_tool {

// The keys of the virtual phone: the twelve keypad keys, the four navigation directions
// and the joystick press.
enum class PhoneKey {
    Digit0,
    Digit1,
    Digit2,
    Digit3,
    Digit4,
    Digit5,
    Digit6,
    Digit7,
    Digit8,
    Digit9,
    Star,
    Hash,
    Up,
    Down,
    Left,
    Right,
    Joy,
};

inline constexpr PhoneKey allPhoneKeys[] = {
    PhoneKey::Digit0, PhoneKey::Digit1, PhoneKey::Digit2, PhoneKey::Digit3, PhoneKey::Digit4,
    PhoneKey::Digit5, PhoneKey::Digit6, PhoneKey::Digit7, PhoneKey::Digit8, PhoneKey::Digit9,
    PhoneKey::Star,   PhoneKey::Hash,   PhoneKey::Up,     PhoneKey::Down,   PhoneKey::Left,
    PhoneKey::Right,  PhoneKey::Joy,
};

// The script and log name of a key: "0" to "9", "*", "#", "up", "down", "left", "right", "joy".
std::string_view keyName(PhoneKey key);
// The key a name stands for; names of words are accepted in any letter case.
std::optional<PhoneKey> keyFromName(std::string_view name);

} // namespace phone_tool
