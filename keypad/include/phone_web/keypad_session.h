#pragma once

#include <phone_tool/phone_key.h>
#include <phone_web/keypad_protocol.h>
#include <phone_web/rate_limit.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>
#include <string_view>

namespace phone_web {

// The keys of the one page that holds the keypad: its messages become presses and releases
// of the phone's keys, each key reported down once however many fingers hold it, and no key
// stays down when the page goes (releaseAll) or goes quiet while holding keys: a page that
// holds a key sends a heartbeat, and when nothing at all has come from it for quietLimitUs
// its keys are let go of, as when a phone's screen locks or its network goes without a word.
class KeypadSession {
public:
    // Messages a second, and at once: far above what fingers can do (a tap is two).
    static constexpr std::int64_t messagesPerSecond = 40;
    static constexpr std::int64_t messageBurst = 40;
    // About four heartbeats: one lost on a busy network is not enough to let go.
    static constexpr std::int64_t quietLimitUs = 1'000'000;

    using KeySink = std::function<void(phone_tool::PhoneKey key, bool pressed)>;

    enum class Outcome {
        Pressed,
        Released,
        Unchanged, // a key already down going down, or one that is up coming up
        Heard,     // a heartbeat, or a ping
        Refused,   // not a key message, or over the rate
    };

    explicit KeypadSession(KeySink sink);

    Outcome receive(std::string_view message, std::int64_t nowUs);
    // A ping: heard, and counted against the rate like any message, so that a flood of
    // pings is refused as a flood of key messages is.
    Outcome ping(std::int64_t nowUs);
    // A frame that asks for nothing and says nothing of the keys (a pong nobody asked for, a
    // piece of a message that does not end it): counted against the rate, so that a flood of
    // them is refused too, but not heard: it does not keep held keys down.
    Outcome unasked(std::int64_t nowUs);
    // A message that is not text: refused.
    Outcome refuse();
    // A message that cannot be trusted (forged, replayed, out of order): refused and counted
    // against the rate, and every key let go of, since a release may be what it hid.
    Outcome refuseAndLetGo(std::int64_t nowUs);
    void releaseAll();

    // When the held keys are to be let go of if nothing more comes; nothing when none is held.
    std::optional<std::int64_t> letGoAtUs() const;
    // Lets go of every key if the page has been quiet for quietLimitUs; whether it did.
    bool letGoIfQuiet(std::int64_t nowUs);

    std::size_t refused() const { return refused_; }

private:
    // Takes a place in the rate, letting go of everything when there is none; a message
    // admitted that is `heard` holds the keys down for another quietLimitUs.
    bool admit(std::int64_t nowUs, bool heard = true);

    KeySink sink_;
    RateLimit rate_;
    std::array<bool, std::size(phone_tool::allPhoneKeys)> down_{};
    std::size_t refused_ = 0;
    std::int64_t lastHeardUs_ = 0;
};

} // namespace phone_web
