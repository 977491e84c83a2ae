#pragma once

// The keys a target has heard go down and not yet come up, as a phone's keypad holds them: a
// key is reported down once and up once, whatever the messages that led to it.
#include "pieces.h"

#include <phone_tool/phone_key.h>

#include <array>
#include <cstddef>
#include <iterator>

namespace fuzz {

class HeldKeys {
public:
    void report(phone_tool::PhoneKey key, bool pressed) {
        bool& down = down_[static_cast<std::size_t>(key)];
        check(down != pressed, "a key is reported down once and up once");
        down = pressed;
    }
    bool anyDown() const {
        for (bool down : down_) {
            if (down) {
                return true;
            }
        }
        return false;
    }

private:
    std::array<bool, std::size(phone_tool::allPhoneKeys)> down_{};
};

} // namespace fuzz
