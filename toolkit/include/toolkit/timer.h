#pragma once

#include <toolkit/component.h>

namespace toolkit {

// A message-loop timer: its ticks arrive as messages, so a tick can run nested inside a
// handler that processes pending messages, its own handler included.
class Timer : public Component {
public:
    explicit Timer(Component* Owner);
    ~Timer() override;

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool value);

    unsigned Interval() const { return interval_; }
    // Setting the value the timer already has changes nothing; a different value restarts a
    // running timer, so its next tick comes one full new interval later.
    void SetInterval(unsigned value);

    NotifyEvent OnTimer;

    // Called by the backend when the timer is due.
    void Tick();

    // Backends keep their own data for the timer here.
    void* backendData = nullptr;

private:
    bool enabled_ = true;
    unsigned interval_ = 1000;
};

} // namespace toolkit
