#pragma once

#include <exception>
#include <functional>

namespace toolkit::qt {

// Every call from Qt into the program passes through here. An exception must not unwind
// through Qt's event dispatch, so it is caught at that boundary, every running event loop is
// told to end, and the exception is thrown again where control next returns from Qt to the
// program (processMessages, a message box, run), until it reaches the entry point.
class CoreGuard {
public:
    // Runs `handler` unless an exception is on its way out or the program is ending.
    void call(const std::function<void()>& handler);

    // Throws the exception caught on the way here, if any.
    void rethrowPending();

    // No further calls into the program: its exception has reached the entry point.
    void stop() { stopped_ = true; }

private:
    std::exception_ptr pending_;
    bool stopped_ = false;
};

} // namespace toolkit::qt
