#include "core_guard.h"

#include <QCoreApplication>
#include <QThread>
#include <utility>

namespace toolkit::qt {

void CoreGuard::call(const std::function<void()>& handler) {
    if (pending_ || stopped_)
        return;
    try {
        handler();
    } catch (...) {
        pending_ = std::current_exception();
        // exit() rather than quit(): quit() would first ask every window to close, which runs
        // the program's close handler as if the user had closed the window. With no loop
        // running there is nothing to end.
        if (QThread::currentThread()->loopLevel() > 0)
            QCoreApplication::exit(1);
    }
}

void CoreGuard::rethrowPending() {
    if (pending_)
        std::rethrow_exception(std::exchange(pending_, nullptr));
}

} // namespace toolkit::qt
