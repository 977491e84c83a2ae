/*
 * Queues bytes and works out how many of them a serial line of baudRate_ would have carried by a
 * given time; it does no writing itself. The caller asks dueCount(), writes what front() returns
 * and reports it with consume(). A run begins when bytes enter an empty queue, and due times count
 * from its start, so rounding does not add up from byte to byte.
 */
#include <phone_tool/paced_writer.h>

#include <algorithm>

namespace phone_tool {

namespace {
constexpr std::int64_t bitsPerByte = 10;
constexpr std::int64_t microsPerSecond = 1'000'000;
} // namespace

PacedWriter::PacedWriter(int baudRate, std::size_t capacity)
    : baudRate_(baudRate > 0 ? baudRate : 9600), capacity_(capacity) {}

// Rounds up, so that dueCount(), which rounds down, finds the byte complete at its due time. At
// 9600 baud one byte takes 1041.67 us, given as 1042.
std::int64_t PacedWriter::lineTimeUs(std::size_t bytes) const {
    return (static_cast<std::int64_t>(bytes) * bitsPerByte * microsPerSecond + baudRate_ - 1) /
           baudRate_;
}

std::int64_t PacedWriter::dueUs(std::size_t indexInRun) const {
    return runStartUs_ + lineTimeUs(indexInRun + 1);
}

bool PacedWriter::enqueue(std::string_view bytes, std::int64_t nowUs) {
    // All or nothing: bytes that do not fit leave the queue untouched.
    if (bytes.size() > capacity_ - queue_.size()) {
        return false;
    }
    if (queue_.empty()) {
        runStartUs_ = nowUs;
        sentInRun_ = 0;
    }
    queue_.append(bytes);
    return true;
}

std::size_t PacedWriter::dueCount(std::int64_t nowUs) const {
    if (burst_ || queue_.empty()) {
        return queue_.size();
    }
    std::int64_t elapsed = nowUs - runStartUs_;
    if (elapsed <= 0) {
        return 0;
    }
    // Bytes of the run complete by now, minus those already handed out.
    auto completed =
        static_cast<std::size_t>(elapsed * baudRate_ / (bitsPerByte * microsPerSecond));
    if (completed <= sentInRun_) {
        return 0;
    }
    return std::min(completed - sentInRun_, queue_.size());
}

std::string_view PacedWriter::front(std::size_t count) const {
    return std::string_view(queue_).substr(0, count);
}

void PacedWriter::consume(std::size_t count) {
    count = std::min(count, queue_.size());
    queue_.erase(0, count);
    sentInRun_ += count;
}

std::optional<std::int64_t> PacedWriter::nextDueUs() const {
    if (queue_.empty()) {
        return std::nullopt;
    }
    if (burst_) {
        return runStartUs_;
    }
    return dueUs(sentInRun_);
}

} // namespace phone_tool
