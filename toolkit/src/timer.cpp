/*
 * Reports a timer's creation, changes and end to the platform's backend, and passes ticks to
 * OnTimer while the timer is enabled.
 */
#include <toolkit/application.h>
#include <toolkit/platform.h>
#include <toolkit/timer.h>

namespace toolkit {

Timer::Timer(Component* Owner) : Component(Owner) {
    App().Backend().timerChanged(*this);
}

Timer::~Timer() {
    // Cleared first, so a Tick during the removal calls no handler.
    enabled_ = false;
    App().Backend().timerDestroyed(*this);
}

void Timer::SetEnabled(bool value) {
    if (value == enabled_)
        return;
    enabled_ = value;
    App().Backend().timerChanged(*this);
}

void Timer::SetInterval(unsigned value) {
    if (value == interval_)
        return;
    interval_ = value;
    App().Backend().timerChanged(*this);
}

void Timer::Tick() {
    if (enabled_ && OnTimer)
        OnTimer(this);
}

} // namespace toolkit
