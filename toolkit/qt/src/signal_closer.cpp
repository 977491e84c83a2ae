/*
 * Carries a signal from its handler to the event loop through a pipe: the handler writes a byte,
 * and a notifier on the read end makes the callback. The constructor installs the handlers last,
 * once the pipe can take a byte; the destructor puts the previous ones back before it closes the
 * pipe.
 */
#include "signal_closer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace toolkit::qt {

namespace {

volatile sig_atomic_t writeEnd = -1;

extern "C" void notePipe(int) {
    // write() may change errno under the code that the signal interrupted.
    const int saved = errno;
    const unsigned char byte = 1;
    if (writeEnd >= 0) {
        [[maybe_unused]] const ssize_t ignored = ::write(writeEnd, &byte, 1);
    }
    errno = saved;
}

} // namespace

SignalCloser::SignalCloser(std::function<void()> onSignal) : onSignal_(std::move(onSignal)) {
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    writeEnd = pipe_[1];
    notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
        unsigned char byte = 0;
        bool received = false;
        // Three signals before the loop turns leave three bytes; draining them all makes a single
        // callback.
        while (::read(pipe_[0], &byte, 1) == 1)
            received = true;
        if (received)
            onSignal_();
    });
    struct sigaction action {};
    action.sa_handler = notePipe;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(watched); ++i)
        ::sigaction(watched[i], &action, &previous_[i]);
}

SignalCloser::~SignalCloser() {
    if (pipe_[0] < 0)
        return;
    for (std::size_t i = 0; i < std::size(watched); ++i)
        ::sigaction(watched[i], &previous_[i], nullptr);
    writeEnd = -1;
    notifier_.reset();
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}

} // namespace toolkit::qt
