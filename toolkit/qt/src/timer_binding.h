#pragma once

#include <toolkit/core_guard.h>
#include <toolkit/timer.h>

#include <QObject>
#include <QTimer>

namespace toolkit::qt {

// The QTimer behind one of the program's timers.
//
// A running QTimer does not fire again while its own handler runs, even when that handler
// processes messages or shows a modal box: such a tick is skipped, not nested, and a box
// opened from a tick holds that timer until it is dismissed (other timers keep ticking).
class TimerBinding : public QObject {
public:
    TimerBinding(Timer& timer, CoreGuard& guard);

    // The timer's Enabled or Interval changed: stop, or start over with a full interval.
    void sync();
    // The timer is going away; nothing reaches it any more and the binding deletes itself.
    void release();

    const QTimer& qtimer() const { return qtimer_; }

private:
    Timer* timer_;
    CoreGuard& guard_;
    QTimer qtimer_;
};

} // namespace toolkit::qt
