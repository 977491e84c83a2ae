#pragma once

#include <toolkit/object.h>

#include <cstdint>
#include <functional>

namespace toolkit {

// Virtual-key codes as the program's toolkit numbers them; a letter or a digit is the code of
// its upper-case character.
using KeyCode = std::uint16_t;

constexpr KeyCode vkReturn = 0x0D;
constexpr KeyCode vkEscape = 0x1B;
constexpr KeyCode vkSpace = 0x20;
constexpr KeyCode vkUp = 0x26;
constexpr KeyCode vkDown = 0x28;

struct ShiftState {
    bool Shift = false;
    bool Ctrl = false;
    bool Alt = false;
    friend bool operator==(const ShiftState&, const ShiftState&) = default;
};

// A key press. A handler that sets Key to 0 has taken it: nothing else sees it.
using KeyEvent = std::function<void(Object* Sender, KeyCode& Key, ShiftState Shift)>;

} // namespace toolkit
