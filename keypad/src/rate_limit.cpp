/*
 * Limits a rate with a bucket that starts full, refills with elapsed time up to capacity_ and
 * loses one unit for each take it grants.
 */
#include <phone_web/rate_limit.h>

#include <algorithm>

namespace phone_web {

RateLimit::RateLimit(std::int64_t perSecond, std::int64_t burst)
    : perSecond_(perSecond), capacity_(burst * unit), tokens_(burst * unit) {}

bool RateLimit::take(std::int64_t nowUs) {
    if (started_ && nowUs > lastUs_) {
        // Capped before multiplying, so that a long pause cannot overflow.
        std::int64_t elapsed =
            std::min(nowUs - lastUs_, capacity_ / std::max<std::int64_t>(perSecond_, 1) + 1);
        tokens_ = std::min(capacity_, tokens_ + elapsed * perSecond_);
    }
    // lastUs_ never moves back, so a clock that steps backwards cannot earn the same time twice.
    if (!started_ || nowUs > lastUs_) {
        lastUs_ = nowUs;
    }
    started_ = true;
    if (tokens_ < unit) {
        return false;
    }
    tokens_ -= unit;
    return true;
}

} // namespace phone_web
