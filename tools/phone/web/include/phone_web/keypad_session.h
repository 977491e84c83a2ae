#pragma once

#include <phone_tool/phone_key.h>
#include <phone_web/keypad_protocol.h>
#include <phone_web/rate_limit.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <string_view>

namespace phone_web {

// The keys of the one page that holds the keypad: its messages become presses and releases
// of the phone's keys, each key reported down once however many fingers hold it, and no key
// stays down when the page goes (releaseAll).
class KeypadSession {
public:
    // Messages a second, and at once: far above what fingers can do (a tap is two).
    static constexpr std::int64_t messagesPerSecond = 40;
    static constexpr std::int64_t messageBurst = 40;

    using KeySink = std::function<void(phone_tool::PhoneKey key, bool pressed)>;

    enum class Outcome {
        Pressed,
        Released,
        Unchanged, // a key already down going down, or one that is up coming up
        Refused,   // not a key message, or over the rate
    };

    explicit KeypadSession(KeySink sink);

    Outcome receive(std::string_view message, std::int64_t nowUs);
    // A message that is not text: refused.
    Outcome refuse();
    void releaseAll();

    std::size_t refused() const { return refused_; }

private:
    KeySink sink_;
    RateLimit rate_;
    std::array<bool, std::size(phone_tool::allPhoneKeys)> down_{};
    std::size_t refused_ = 0;
};

} // namespace phone_web
