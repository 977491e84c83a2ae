#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace phone_tool {

// The transmit side of a UART: queued bytes leave one by one at the line's speed, each
// available to the other side once its ten bits (start, eight data, stop) have passed.
// The caller supplies the time, so the pacing can be stepped without a clock.
class PacedWriter {
public:
    explicit PacedWriter(int baudRate = 9600, std::size_t capacity = 64 * 1024);

    // In burst mode every queued byte is due at once, as over a link that carries whole
    // packets.
    void setBurst(bool burst) { burst_ = burst; }
    bool burst() const { return burst_; }

    // Queues `bytes` whole, or refuses them whole when they would overfill the queue.
    bool enqueue(std::string_view bytes, std::int64_t nowUs);
    // How many bytes at the front of the queue are due by `nowUs`.
    std::size_t dueCount(std::int64_t nowUs) const;
    // The queued bytes, front first; the caller writes a due prefix and consumes it.
    std::string_view front(std::size_t count) const;
    void consume(std::size_t count);
    // When the next byte becomes due; none while the queue is empty.
    std::optional<std::int64_t> nextDueUs() const;

    bool empty() const { return queue_.empty(); }
    std::size_t size() const { return queue_.size(); }
    // The time `bytes` bytes occupy on the line.
    std::int64_t lineTimeUs(std::size_t bytes) const;

private:
    std::int64_t dueUs(std::size_t indexInRun) const;

    int baudRate_;
    std::size_t capacity_;
    bool burst_ = false;
    std::string queue_;
    // The line runs back to back while the queue holds bytes; a run starts when a byte is
    // queued on an idle line. Due times are counted from the run's start so that rounding
    // never accumulates.
    std::int64_t runStartUs_ = 0;
    std::size_t sentInRun_ = 0;
};

} // namespace phone_tool
