#include "timer_binding.h"

#include <algorithm>
#include <climits>

namespace toolkit::qt {

TimerBinding::TimerBinding(Timer& timer, CoreGuard& guard) : timer_(&timer), guard_(guard) {
    qtimer_.setTimerType(Qt::PreciseTimer);
    connect(&qtimer_, &QTimer::timeout, this, [this] {
        guard_.call([this] {
            if (timer_ != nullptr)
                timer_->Tick();
        });
    });
}

void TimerBinding::sync() {
    // An interval of 0 never ticks, as with the message-loop timers the program was made for
    // (a QTimer would fire whenever the loop is idle).
    if (timer_ != nullptr && timer_->Enabled() && timer_->Interval() > 0)
        qtimer_.start(static_cast<int>(std::min<unsigned>(timer_->Interval(), INT_MAX)));
    else
        qtimer_.stop();
}

void TimerBinding::release() {
    timer_ = nullptr;
    qtimer_.stop();
    // Later, not now: the timer may be destroyed by its own tick, inside this binding's slot.
    deleteLater();
}

} // namespace toolkit::qt
