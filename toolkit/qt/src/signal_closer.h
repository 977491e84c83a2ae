#pragma once

#include <QSocketNotifier>
#include <csignal>
#include <functional>
#include <memory>

namespace toolkit::qt {

// Turns the signals that ask a process to end (SIGTERM, SIGINT, SIGHUP) into a call on the
// event loop, so that the program ends through its ordinary close, as by its own "Exit": a
// held serial port is closed and its exclusive mode released, where the default action
// would leave it to the kernel. The signal handler only writes to a pipe. One at a time.
class SignalCloser {
public:
    explicit SignalCloser(std::function<void()> onSignal);
    ~SignalCloser();
    SignalCloser(const SignalCloser&) = delete;
    SignalCloser& operator=(const SignalCloser&) = delete;

private:
    static constexpr int watched[] = {SIGTERM, SIGINT, SIGHUP};

    std::function<void()> onSignal_;
    int pipe_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
    struct sigaction previous_[std::size(watched)] = {};
};

} // namespace toolkit::qt
