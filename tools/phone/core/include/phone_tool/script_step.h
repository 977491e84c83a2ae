#pragma once

#include <phone_tool/phone_key.h>

#include <cstdint>
#include <string>

namespace phone_tool {

// One line of a phone script.
struct ScriptStep {
    enum class Kind { Wait, Press, Release, Hold, Expect, Quit };

    Kind kind = Kind::Wait;
    int line = 0; // in the script's text, from 1
    PhoneKey key = PhoneKey::Digit0;
    std::int64_t ms = 0; // wait and hold: the duration; expect: the timeout
    std::string text;    // expect: the start of the awaited command line

    friend bool operator==(const ScriptStep&, const ScriptStep&) = default;
};

} // namespace phone_tool
