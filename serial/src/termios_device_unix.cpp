#include "bounded_write.h"
#include "line_speed.h"
#include "port_holders.h"
#include "termios_line_settings.h"

#include <serial/termios_device.h>

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace serial {

namespace {

std::string systemText(int error) {
    return std::system_category().message(error);
}

OpenFailure::Kind kindOfOpenError(int error) {
    switch (error) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
    case ENOTDIR:
    // A serial port whose hardware is absent refuses to open with EIO.
    case EIO:
        return OpenFailure::Kind::NoSuchDevice;
    case EACCES:
    case EPERM:
        return OpenFailure::Kind::PermissionDenied;
    case EBUSY:
        return OpenFailure::Kind::Busy;
    case ENOTTY:
    case EINVAL:
    case EISDIR:
        return OpenFailure::Kind::NotASerialDevice;
    default:
        return OpenFailure::Kind::Other;
    }
}

// The device a path finally leads to, through any chain of links, even when the last link
// leads nowhere: that is what a user has to look at.
std::filesystem::path finalTarget(std::filesystem::path path) {
    std::error_code error;
    for (int hops = 0; hops < 40 && std::filesystem::is_symlink(path, error); ++hops) {
        const auto target = std::filesystem::read_symlink(path, error);
        if (error)
            break;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    const auto canonical = std::filesystem::weakly_canonical(path, error);
    return error ? path.lexically_normal() : canonical;
}

// How a failed call's error says the device is gone, if it does.
Gone goneBy(int error) {
    switch (error) {
    case EIO:
        return Gone::HungUp;
    case ENXIO:
    case ENODEV:
    case EBADF:
        return Gone::Removed;
    default:
        return Gone::No;
    }
}

bool meansGone(int error) {
    return goneBy(error) != Gone::No;
}

// Ptys and many virtual or Bluetooth ports have no modem-control lines: the ioctls for them
// fail with one of these.
bool hasNoModemLines(int error) {
    return error == ENOTTY || error == EINVAL;
}

// Whether a speed the driver reports is the one that was asked for. Drivers may round a
// rate to what their clock divides into; a UART frame tolerates about 3 %.
bool closeEnough(std::uint32_t asked, std::uint32_t got) {
    const std::uint32_t difference = asked > got ? asked - got : got - asked;
    return difference <= asked / 32;
}

} // namespace

std::unique_ptr<TermiosDevice> TermiosDevice::open(const std::filesystem::path& device,
                                                   OpenFailure& failure) {
    failure.device = finalTarget(device).string();
    const auto fail = [&failure](OpenFailure::Kind kind, int error) {
        failure.kind = kind;
        failure.reason = systemText(error);
        return nullptr;
    };
    const auto refuse = [&failure] {
        failure.kind = OpenFailure::Kind::NotASerialDevice;
        return nullptr;
    };
    const auto held = [&failure](const detail::Judgement& judgement) {
        failure.kind = judgement.kind;
        if (judgement.kind == OpenFailure::Kind::Busy)
            failure.reason = systemText(EBUSY);
        failure.advice = judgement.advice;
        return nullptr;
    };
    const auto notASerialLine = [](const struct stat& node) {
        return S_ISCHR(node.st_mode) &&
               detail::terminalKind(major(node.st_rdev), minor(node.st_rdev)) !=
                   detail::Terminal::MaybeSerialLine;
    };

    // A console is refused before it is opened: an open that then fails for want of
    // permission would send the user after the wrong cure.
    struct stat node {};
    const bool known = stat(device.c_str(), &node) == 0;
    if (known && notASerialLine(node))
        return refuse();

    // O_NONBLOCK: a port whose carrier is down must open at once, and reads must never wait.
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0 && errno == EBUSY && known && S_ISCHR(node.st_mode)) {
        // Another's exclusive mode keeps everyone but root out.
        return held(detail::judgeHold(failure.device, detail::isPseudoTerminal(major(node.st_rdev)),
                                      detail::HeldBy::ExclusiveMode, false,
                                      detail::findHolders(node, -1)));
    }
    if (fd < 0)
        return fail(kindOfOpenError(errno), errno);
    std::unique_ptr<TermiosDevice> opened(new TermiosDevice(fd));

    // What was opened is checked again, in case the path was changed in between.
    struct stat terminal {};
    if (fstat(fd, &terminal) != 0)
        return fail(OpenFailure::Kind::Other, errno);
    if (notASerialLine(terminal))
        return refuse();
    termios line{};
    if (tcgetattr(fd, &line) != 0)
        return fail(kindOfOpenError(errno), errno);
    const bool pseudoTerminal = detail::isPseudoTerminal(major(terminal.st_rdev));
    // Another holder's exclusive mode stops other users' opens but not root's; asking
    // catches it for root too. Exclusive mode belongs to the terminal, not to its holder, so
    // a holder that was killed leaves it set: root clears it when nobody holds the port.
    int exclusive = 0;
    if (ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive) {
        const auto judgement =
            detail::judgeHold(failure.device, pseudoTerminal, detail::HeldBy::ExclusiveMode, true,
                              detail::findHolders(terminal, fd));
        if (!judgement.clear)
            return held(judgement);
        if (ioctl(fd, TIOCNXCL) != 0)
            return fail(OpenFailure::Kind::Other, errno);
    }
    // Many serial programs take this lock instead of, or as well as, exclusive mode.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK)
            return fail(OpenFailure::Kind::Other, errno);
        return held(detail::judgeHold(failure.device, pseudoTerminal, detail::HeldBy::Lock, false,
                                      detail::findHolders(terminal, fd)));
    }
    if (ioctl(fd, TIOCEXCL) != 0)
        return fail(OpenFailure::Kind::Other, errno);
    opened->exclusive_ = true;

    detail::makeRaw(line);
    std::uint32_t baud = 0;
    if (tcsetattr(fd, TCSANOW, &line) != 0 || tcgetattr(fd, &line) != 0 ||
        !detail::readLineSpeed(fd, baud))
        return fail(OpenFailure::Kind::Other, errno);
    opened->written_ = detail::describeLine(line, LineSettings{});
    opened->written_.BaudRate = baud;
    opened->lineAfterWrite_ = opened->written_;
    opened->countsErrors_ = opened->readErrorCounts(opened->errorCounts_);
    return opened;
}

TermiosDevice::TermiosDevice(int fd) : fd_(fd) {}

TermiosDevice::~TermiosDevice() {
    if (fd_ >= 0)
        close();
}

bool TermiosDevice::usable() {
    if (fd_ < 0 || gone_ != Gone::No)
        return false;
    // A device that has gone (a pty whose other side closed, an unplugged adapter) is hung
    // up: poll says so without waiting.
    pollfd hangUp{fd_, 0, 0};
    if (poll(&hangUp, 1, 0) > 0) {
        if (hangUp.revents & POLLNVAL)
            gone_ = Gone::Removed;
        else if (hangUp.revents & (POLLHUP | POLLERR))
            gone_ = Gone::HungUp;
    }
    return gone_ == Gone::No;
}

bool TermiosDevice::failed(int error) {
    if (gone_ == Gone::No)
        gone_ = goneBy(error);
    return false;
}

Gone TermiosDevice::gone() {
    usable();
    return gone_;
}

void TermiosDevice::setWriteTimeout(std::uint32_t milliseconds) {
    writeTimeoutMs_ = milliseconds;
}

bool TermiosDevice::readErrorCounts(ErrorCounts& counts) {
    serial_icounter_struct driver{};
    if (ioctl(fd_, TIOCGICOUNT, &driver) != 0)
        return false;
    counts.frame = static_cast<std::uint32_t>(driver.frame);
    counts.overrun = static_cast<std::uint32_t>(driver.overrun);
    counts.parity = static_cast<std::uint32_t>(driver.parity);
    counts.brk = static_cast<std::uint32_t>(driver.brk);
    counts.bufferOverrun = static_cast<std::uint32_t>(driver.buf_overrun);
    return true;
}

bool TermiosDevice::setupQueues(std::uint32_t, std::uint32_t) {
    // Linux sizes a tty's buffers itself and offers no call to change them.
    return usable();
}

bool TermiosDevice::purge(std::uint32_t flags) {
    if (!usable())
        return false;
    // Writes are synchronous, so aborting a transfer and clearing a queue come to the same.
    const bool input = (flags & (PurgeRxAbort | PurgeRxClear)) != 0;
    const bool output = (flags & (PurgeTxAbort | PurgeTxClear)) != 0;
    if (!input && !output)
        return true;
    const int queue = input && output ? TCIOFLUSH : input ? TCIFLUSH : TCOFLUSH;
    return tcflush(fd_, queue) == 0 || failed(errno);
}

bool TermiosDevice::getState(LineSettings& settings) {
    if (!usable())
        return false;
    termios line{};
    std::uint32_t baud = 0;
    if (tcgetattr(fd_, &line) != 0 || !detail::readLineSpeed(fd_, baud))
        return failed(errno);
    // What was written stands unless that part of the line has changed since: then the line
    // is the truth. So members termios has no place for, and 1.5 stop bits, come back as
    // written.
    const LineSettings now = detail::describeLine(line, written_);
    LineSettings reported = written_;
    if (baud != lineAfterWrite_.BaudRate)
        reported.BaudRate = baud;
    if (now.ByteSize != lineAfterWrite_.ByteSize)
        reported.ByteSize = now.ByteSize;
    if (now.Parity != lineAfterWrite_.Parity)
        reported.Parity = now.Parity;
    if (now.StopBits != lineAfterWrite_.StopBits)
        reported.StopBits = now.StopBits;
    if (now.fParity != lineAfterWrite_.fParity)
        reported.fParity = now.fParity;
    if (now.fOutxCtsFlow != lineAfterWrite_.fOutxCtsFlow) {
        reported.fOutxCtsFlow = now.fOutxCtsFlow;
        reported.fRtsControl = now.fRtsControl;
    }
    if (now.fOutX != lineAfterWrite_.fOutX)
        reported.fOutX = now.fOutX;
    if (now.fInX != lineAfterWrite_.fInX)
        reported.fInX = now.fInX;
    if (now.XonChar != lineAfterWrite_.XonChar)
        reported.XonChar = now.XonChar;
    if (now.XoffChar != lineAfterWrite_.XoffChar)
        reported.XoffChar = now.XoffChar;
    settings = reported;
    return true;
}

bool TermiosDevice::setState(const LineSettings& settings) {
    // Rate 0 would hang the line up.
    if (!usable() || settings.BaudRate == 0)
        return false;
    termios before{};
    std::uint32_t baudBefore = 0;
    if (tcgetattr(fd_, &before) != 0 || !detail::readLineSpeed(fd_, baudBefore))
        return failed(errno);
    termios wanted = before;
    detail::makeRaw(wanted);
    if (!detail::applyLineSettings(settings, wanted))
        return false;

    // A driver may quietly drop what it cannot do (a pty keeps no parity and always 8 bits,
    // some adapters have no mark or space parity): the line is read back, and a record the
    // device did not take whole is undone and refused.
    termios after{};
    std::uint32_t baudAfter = 0;
    const bool applied = tcsetattr(fd_, TCSANOW, &wanted) == 0 &&
                         detail::writeLineSpeed(fd_, settings.BaudRate) &&
                         tcgetattr(fd_, &after) == 0 && detail::readLineSpeed(fd_, baudAfter);
    const int error = applied ? 0 : errno;
    if (!applied || !detail::sameLineSettings(wanted, after) ||
        !closeEnough(settings.BaudRate, baudAfter)) {
        if (!meansGone(error)) {
            tcsetattr(fd_, TCSANOW, &before);
            detail::writeLineSpeed(fd_, baudBefore);
        }
        return failed(error);
    }
    written_ = settings;
    lineAfterWrite_ = detail::describeLine(after, settings);
    lineAfterWrite_.BaudRate = baudAfter;

    // Writing the record drives DTR and RTS as its control members say. Handshake modes
    // leave the line to the driver; Linux has no DTR handshake, so DTR stays raised.
    if (!driveLine(TIOCM_DTR, settings.fDtrControl != 0))
        return false;
    if (settings.fRtsControl == RtsControlDisable || settings.fRtsControl == RtsControlEnable)
        return driveLine(TIOCM_RTS, settings.fRtsControl == RtsControlEnable);
    return true;
}

bool TermiosDevice::driveLine(int line, bool raise) {
    if (ioctl(fd_, raise ? TIOCMBIS : TIOCMBIC, &line) == 0)
        return true;
    // A device without the line has nothing to drive, as a virtual port on other systems.
    return hasNoModemLines(errno) || failed(errno);
}

bool TermiosDevice::clearError(std::uint32_t& errors, CommStatus& status) {
    errors = 0;
    status = CommStatus{};
    if (!usable())
        return false;
    int queuedIn = 0;
    int queuedOut = 0;
    if (ioctl(fd_, FIONREAD, &queuedIn) != 0 || ioctl(fd_, TIOCOUTQ, &queuedOut) != 0)
        return failed(errno);
    if (countsErrors_) {
        ErrorCounts now;
        if (!readErrorCounts(now))
            return failed(errno);
        if (now.frame != errorCounts_.frame)
            errors |= ErrorFrame;
        if (now.overrun != errorCounts_.overrun)
            errors |= ErrorOverrun;
        if (now.parity != errorCounts_.parity)
            errors |= ErrorRxParity;
        if (now.brk != errorCounts_.brk)
            errors |= ErrorBreak;
        if (now.bufferOverrun != errorCounts_.bufferOverrun)
            errors |= ErrorRxOver;
        errorCounts_ = now;
    }
    status.cbInQue = static_cast<std::uint32_t>(queuedIn);
    status.cbOutQue = static_cast<std::uint32_t>(queuedOut);
    return true;
}

bool TermiosDevice::modemStatus(std::uint32_t& bits) {
    if (!usable())
        return false;
    int lines = 0;
    if (ioctl(fd_, TIOCMGET, &lines) != 0) {
        if (!hasNoModemLines(errno))
            return failed(errno);
        // With no modem lines the link is up for as long as the device is: report what a
        // virtual serial port reports, so that callers that check CTS or DSR keep the link.
        bits = ModemCtsOn | ModemDsrOn;
        return true;
    }
    bits = 0;
    if (lines & TIOCM_CTS)
        bits |= ModemCtsOn;
    if (lines & TIOCM_DSR)
        bits |= ModemDsrOn;
    if (lines & TIOCM_RNG)
        bits |= ModemRingOn;
    if (lines & TIOCM_CAR)
        bits |= ModemRlsdOn;
    return true;
}

bool TermiosDevice::escape(std::uint32_t function) {
    if (!usable())
        return false;
    switch (function) {
    case RaiseRts:
    case LowerRts:
        return driveLine(TIOCM_RTS, function == RaiseRts);
    case RaiseDtr:
    case LowerDtr:
        return driveLine(TIOCM_DTR, function == RaiseDtr);
    default:
        return false;
    }
}

bool TermiosDevice::read(unsigned char* buffer, std::uint32_t count, std::uint32_t& delivered) {
    delivered = 0;
    if (!usable())
        return false;
    if (count == 0)
        return true;
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, count);
        if (got > 0) {
            delivered = static_cast<std::uint32_t>(got);
            return true;
        }
        if (got == 0) {
            // End of file on a terminal is a hang-up; anything else read nothing.
            return usable();
        }
        if (errno == EAGAIN)
            return true;
        if (errno != EINTR)
            return failed(errno);
    }
}

bool TermiosDevice::write(const unsigned char* data, std::uint32_t count, std::uint32_t& written) {
    written = 0;
    if (!usable())
        return false;
    const WriteEnd end = writeWithin(
        fd_, data, count, writeTimeoutMs_, written,
        [this](const unsigned char* rest, std::size_t size) { return ::write(fd_, rest, size); },
        [this] { return usable(); });
    return end.done || (end.error != 0 && failed(end.error));
}

bool TermiosDevice::close() {
    if (fd_ < 0)
        return false;
    const bool wasUsable = usable();
    // The exclusive flag belongs to the terminal, which on a pty outlives this descriptor
    // while the other side stays open; left set, it would lock out the next opener. Only
    // our own is cleared: an open that found the port busy must not free it.
    if (wasUsable && exclusive_)
        ioctl(fd_, TIOCNXCL);
    const int result = ::close(fd_);
    fd_ = -1;
    return wasUsable && result == 0;
}

} // namespace serial
