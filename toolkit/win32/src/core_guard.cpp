#include "core_guard.h"

#include <windows.h>

#include <utility>

namespace toolkit::win32 {

void CoreGuard::call(const std::function<void()>& handler) {
    if (pending_ || stopped_)
        return;
    try {
        handler();
    } catch (...) {
        pending_ = std::current_exception();
        // Ends the innermost loop (a message box's included) and, through run's check of
        // pending(), the main one.
        PostQuitMessage(1);
    }
}

void CoreGuard::rethrowPending() {
    if (pending_)
        std::rethrow_exception(std::exchange(pending_, nullptr));
}

} // namespace toolkit::win32
