/*
 * Holds an exception thrown by a handler, ends the loops, and keeps further handlers from running
 * until rethrowPending throws it on.
 */
#include <toolkit/core_guard.h>

#include <utility>

namespace toolkit {

CoreGuard::CoreGuard(std::function<void()> endLoops) : endLoops_(std::move(endLoops)) {}

void CoreGuard::call(const std::function<void()>& handler) {
    if (pending_ || stopped_)
        return;
    try {
        handler();
    } catch (...) {
        pending_ = std::current_exception();
        endLoops_();
    }
}

void CoreGuard::rethrowPending() {
    // The exchange empties the slot before throwing, so the exception is delivered once.
    if (pending_)
        std::rethrow_exception(std::exchange(pending_, nullptr));
}

} // namespace toolkit
