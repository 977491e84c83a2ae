#pragma once

#include <cstdint>

namespace phone_web {

// A token bucket: up to `burst` events at once, and `perSecond` more for every second that
// passes. Time is given by the caller, in microseconds of a steady clock.
class RateLimit {
public:
    RateLimit(std::int64_t perSecond, std::int64_t burst);

    // Takes one token if there is one.
    bool take(std::int64_t nowUs);

private:
    static constexpr std::int64_t unit = 1'000'000; // microtokens a token

    std::int64_t perSecond_;
    std::int64_t capacity_;
    std::int64_t tokens_;
    std::int64_t lastUs_ = 0;
    bool started_ = false;
};

} // namespace phone_web
