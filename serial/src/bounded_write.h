#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>

namespace serial {

// How a bounded write ended.
struct WriteEnd {
    bool done = false; // everything was written
    int error = 0;     // the errno of a call that failed; 0 when time ran out or all went
};

// Writes `count` bytes through `attempt` (one non-blocking write of the rest: the bytes it took,
// or -1 with errno), waiting for room on `fd` no longer than `timeoutMs` in all, so that a line
// held by flow control or a peer that stopped reading never freezes the caller. `stillUsable`
// is asked after each wait, for a device that went away meanwhile.
WriteEnd writeWithin(int fd, const unsigned char* data, std::uint32_t count,
                     std::uint32_t timeoutMs, std::uint32_t& written,
                     const std::function<ssize_t(const unsigned char*, std::size_t)>& attempt,
                     const std::function<bool()>& stillUsable);

} // namespace serial
