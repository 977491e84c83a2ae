/*
 * Turns Unix signals into Qt signals through a pipe: the handler writes the signal's number as one
 * byte, and the event loop, woken by the notifier, reads it back in drain().
 */
#include <fcntl.h>
#include <phone_tool/quit_signals.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace phone_tool {

namespace {

volatile sig_atomic_t writeEnd = -1;

extern "C" void onSignal(int number) {
    int saved = errno;
    unsigned char byte = static_cast<unsigned char>(number);
    if (writeEnd >= 0) {
        [[maybe_unused]] ssize_t ignored = ::write(writeEnd, &byte, 1);
    }
    errno = saved;
}

} // namespace

QuitSignals::QuitSignals(std::initializer_list<int> signalNumbers, QObject* parent)
    : QObject(parent), signals_(signalNumbers) {
    // Non-blocking at both ends: the handler never waits on a full pipe, and drain() stops when
    // the pipe is empty.
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    writeEnd = pipe_[1];
    notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &QuitSignals::drain);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : signals_) {
        ::sigaction(number, &action, nullptr);
    }
}

QuitSignals::~QuitSignals() {
    // The handlers go first, so that no later signal writes to a descriptor closed below.
    for (int number : signals_) {
        ::signal(number, SIG_DFL);
    }
    writeEnd = -1;
    notifier_.reset();
    for (int fd : pipe_) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

void QuitSignals::drain() {
    unsigned char byte = 0;
    while (::read(pipe_[0], &byte, 1) == 1) {
        emit received(byte);
    }
}

} // namespace phone_tool
