/*
 * Sends a buffer through non-blocking attempts, polling for room between them. One deadline covers
 * the whole write, so partial progress earns no extra time.
 */
#include "bounded_write.h"

#include <poll.h>

#include <cerrno>
#include <chrono>

namespace serial {

namespace {

// A steady clock, so that setting the system time cannot stretch or cut a wait.
std::int64_t monotonicMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

WriteEnd writeWithin(int fd, const unsigned char* data, std::uint32_t count,
                     std::uint32_t timeoutMs, std::uint32_t& written,
                     const std::function<ssize_t(const unsigned char*, std::size_t)>& attempt,
                     const std::function<bool()>& stillUsable) {
    const std::int64_t deadline = monotonicMilliseconds() + timeoutMs;
    // Counting goes on from the value passed in, so the caller must set `written` to 0 first.
    while (written < count) {
        const ssize_t sent = attempt(data + written, count - written);
        if (sent > 0) {
            written += static_cast<std::uint32_t>(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && errno != EAGAIN)
            return {false, errno};
        // The driver's queue is full: wait for room, only until the deadline.
        const std::int64_t left = deadline - monotonicMilliseconds();
        // Checked only once an attempt takes nothing: with a timeout of 0, whatever fits at once
        // still goes.
        if (left <= 0)
            return {};
        pollfd room{fd, POLLOUT, 0};
        const int ready = poll(&room, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return {false, errno};
        // Both cases end with error 0; `written` keeps what was sent.
        if (ready == 0 || !stillUsable())
            return {};
    }
    return {true, 0};
}

} // namespace serial
