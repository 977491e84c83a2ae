#pragma once

#include <exception>
#include <functional>

namespace toolkit::win32 {

// Every call from a window procedure into the program passes through here. An exception must
// not unwind through the system's message dispatch, so it is caught at that boundary, the
// message loop is told to end, and the exception is thrown again where control next returns
// from the system to the program (processMessages, a message box, run).
class CoreGuard {
public:
    // Runs `handler` unless an exception is on its way out or the program is ending.
    void call(const std::function<void()>& handler);
    void rethrowPending();
    bool pending() const { return pending_ != nullptr; }
    // No further calls into the program: its exception has reached the entry point.
    void stop() { stopped_ = true; }

private:
    std::exception_ptr pending_;
    bool stopped_ = false;
};

} // namespace toolkit::win32
