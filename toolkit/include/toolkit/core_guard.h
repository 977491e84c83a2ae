#pragma once

#include <exception>
#include <functional>

namespace toolkit {

// Every call from a backend's event dispatch into the program passes through here. An exception
// must not unwind through the window system's dispatch, so it is caught at that boundary, the
// backend's running loops are told to end, and the exception is thrown again where control next
// returns from the system to the program (processMessages, a message box, run), until it
// reaches the entry point.
class CoreGuard {
public:
    // `endLoops` tells the backend's running event loops to end; it runs as an exception is
    // caught.
    explicit CoreGuard(std::function<void()> endLoops);

    // Runs `handler` unless an exception is on its way out or the program is ending.
    void call(const std::function<void()>& handler);

    // Throws the exception caught on the way here, if any.
    void rethrowPending();
    bool pending() const { return pending_ != nullptr; }

    // No further calls into the program: its exception has reached the entry point.
    void stop() { stopped_ = true; }

private:
    std::function<void()> endLoops_;
    std::exception_ptr pending_;
    bool stopped_ = false;
};

} // namespace toolkit
