#include <phone_tool/key_report.h>
#include <phone_tool/virtual_phone.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace phone_tool {

namespace {

// How often a closed port is looked at for the other side opening it. The other side
// sends its first command seconds after opening, so nothing waits on this.
constexpr int peerCheckMs = 50;
// A terminal that takes no more (the other side stopped reading) is tried again after this.
constexpr int retryWriteMs = 10;

std::string_view resultName(AtInterpreter::Outcome outcome) {
    switch (outcome) {
    case AtInterpreter::Outcome::Ok:
        return "OK";
    case AtInterpreter::Outcome::Error:
        return "ERROR";
    case AtInterpreter::Outcome::Ignored:
        return "none";
    case AtInterpreter::Outcome::Dropped:
        return "dropped";
    }
    return "?";
}

} // namespace

VirtualPhone::VirtualPhone(int masterFd, bool burst, JsonLog& log, QObject* parent)
    : QObject(parent), fd_(masterFd), log_(log), readNotifier_(masterFd, QSocketNotifier::Read) {
    writer_.setBurst(burst);
    clock_.start();
    readNotifier_.setEnabled(false);
    connect(&readNotifier_, &QSocketNotifier::activated, this, &VirtualPhone::readAvailable);
    writeTimer_.setSingleShot(true);
    writeTimer_.setTimerType(Qt::PreciseTimer);
    connect(&writeTimer_, &QTimer::timeout, this, &VirtualPhone::writeDue);
    peerTimer_.setInterval(peerCheckMs);
    connect(&peerTimer_, &QTimer::timeout, this, &VirtualPhone::checkPeer);
    peerTimer_.start();
    checkPeer();
}

std::int64_t VirtualPhone::nowUs() const {
    return clock_.nsecsElapsed() / 1000;
}

void VirtualPhone::checkPeer() {
    // While no one holds the terminal side open, the controlling side reports a hang-up.
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 0) >= 0 && !(p.revents & POLLHUP)) {
        setConnected(true);
    }
}

void VirtualPhone::setConnected(bool connected) {
    if (connected == connected_) {
        return;
    }
    connected_ = connected;
    if (connected) {
        peerTimer_.stop();
        readNotifier_.setEnabled(true);
        log_.write("connected");
    } else {
        // A hung-up terminal reads as ready for ever; look for the next opening by timer.
        readNotifier_.setEnabled(false);
        peerTimer_.start();
        at_.discardPartialLine();
        std::size_t unsent = writer_.size();
        writer_.consume(unsent);
        writeTimer_.stop();
        log_.write("disconnected", {{"unsent_bytes", unsent}});
        emit drained();
        emit disconnected();
    }
    emit changed();
}

void VirtualPhone::readAvailable() {
    char buffer[4096];
    // A bounded number of reads at a time keeps a flood from starving the window and the
    // timers; the notifier comes back for the rest.
    for (int reads = 0; reads < 16; ++reads) {
        ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n > 0) {
            AtInterpreter::Result result = at_.receive(std::string_view(buffer, n));
            if (!result.reply.empty()) {
                queue(result.reply, "reply");
            }
            for (const AtInterpreter::Line& line : result.lines) {
                if (line.outcome == AtInterpreter::Outcome::Dropped) {
                    log_.write("dropped", {{"length", line.length}});
                    continue;
                }
                log_.write("command", {{"raw", line.raw}, {"result", resultName(line.outcome)}});
                if (line.outcome != AtInterpreter::Outcome::Ignored) {
                    lastCommand_ = line.command;
                    emit commandReceived(QByteArray::fromStdString(line.command));
                }
            }
            if (!result.lines.empty()) {
                emit changed();
            }
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno == EAGAIN) {
            return;
        }
        // End of file or EIO: the other side has closed the port.
        setConnected(false);
        return;
    }
}

void VirtualPhone::sendKey(PhoneKey key, bool pressed) {
    lastKey_ = key;
    lastKeyPressed_ = pressed;
    // A phone reports keys only while asked to, and only to a connected accessory.
    bool send = connected_ && at_.keypadReporting();
    std::string report = KeyReport::encode(key, pressed);
    log_.write("key", {{"key", keyName(key)},
                       {"pressed", pressed},
                       {"sent", send},
                       {"report", send ? std::string_view(report) : std::string_view()}});
    if (send) {
        queue(report, "key report");
    }
    emit changed();
}

void VirtualPhone::queue(std::string_view bytes, std::string_view what) {
    if (!writer_.enqueue(bytes, nowUs())) {
        log_.write("overflow", {{"dropped_bytes", bytes.size()}, {"what", what}});
        return;
    }
    if (writer_.burst()) {
        writeDue();
    } else {
        scheduleWrite();
    }
}

void VirtualPhone::writeDue() {
    std::size_t due = writer_.dueCount(nowUs());
    if (due > 0) {
        std::string_view bytes = writer_.front(due);
        ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n > 0) {
            writer_.consume(static_cast<std::size_t>(n));
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            writeTimer_.start(retryWriteMs);
            return;
        } else if (n < 0) {
            setConnected(false);
            return;
        }
    }
    if (writer_.empty()) {
        emit drained();
        return;
    }
    scheduleWrite();
}

void VirtualPhone::scheduleWrite() {
    std::optional<std::int64_t> next = writer_.nextDueUs();
    if (!next) {
        return;
    }
    std::int64_t waitUs = *next - nowUs();
    int waitMs = waitUs <= 0 ? 0 : static_cast<int>((waitUs + 999) / 1000);
    if (!writeTimer_.isActive() || writeTimer_.remainingTime() > waitMs) {
        writeTimer_.start(waitMs);
    }
}

} // namespace phone_tool
