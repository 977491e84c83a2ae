#include "bounded_write.h"
#include "socket_device.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace serial {

namespace {

// How a failed call's error says the link is gone, if it does. A Bluetooth socket whose
// link dropped fails with ECONNRESET, ENOTCONN or EHOSTDOWN; one the peer closed, EPIPE.
Gone goneBy(int error) {
    switch (error) {
    case EPIPE:
    case ECONNRESET:
    case ENOTCONN:
    case ECONNABORTED:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ETIMEDOUT:
    case EIO:
        return Gone::HungUp;
    case EBADF:
    case ENODEV:
        return Gone::Removed;
    default:
        return Gone::No;
    }
}

} // namespace

SocketDevice::SocketDevice(int fd) : fd_(fd) {
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
}

SocketDevice::~SocketDevice() {
    if (fd_ >= 0)
        ::close(fd_);
}

std::uint32_t SocketDevice::queued() const {
    int count = 0;
    if (ioctl(fd_, FIONREAD, &count) != 0 || count < 0)
        return 0;
    return static_cast<std::uint32_t>(count);
}

bool SocketDevice::usable() {
    if (fd_ < 0 || gone_ != Gone::No)
        return false;
    pollfd link{fd_, POLLRDHUP, 0};
    if (poll(&link, 1, 0) > 0) {
        if (link.revents & POLLNVAL)
            gone_ = Gone::Removed;
        else if (link.revents & POLLERR)
            gone_ = Gone::HungUp;
        // What the phone sent before it hung up is still delivered; the hang-up counts once
        // nothing is left to read.
        else if ((link.revents & (POLLHUP | POLLRDHUP)) && queued() == 0)
            gone_ = Gone::HungUp;
    }
    return gone_ == Gone::No;
}

bool SocketDevice::failed(int error) {
    if (gone_ == Gone::No)
        gone_ = goneBy(error);
    return false;
}

Gone SocketDevice::gone() {
    usable();
    return gone_;
}

bool SocketDevice::setupQueues(std::uint32_t, std::uint32_t) {
    return usable();
}

bool SocketDevice::purge(std::uint32_t flags) {
    if (!usable())
        return false;
    // What is already on its way to the phone cannot be called back; what has arrived can
    // be dropped.
    if (flags & (PURGE_RXABORT | PURGE_RXCLEAR)) {
        unsigned char sink[512];
        while (::recv(fd_, sink, sizeof sink, MSG_DONTWAIT) > 0) {
        }
    }
    return true;
}

bool SocketDevice::getState(LineSettings& settings) {
    if (!usable())
        return false;
    settings = settings_;
    return true;
}

bool SocketDevice::setState(const LineSettings& settings) {
    if (!usable())
        return false;
    settings_ = settings;
    return true;
}

bool SocketDevice::clearError(std::uint32_t& errors, CommStatus& status) {
    errors = 0;
    status = {};
    if (!usable())
        return false;
    status.cbInQue = queued();
    return true;
}

bool SocketDevice::modemStatus(std::uint32_t& bits) {
    bits = 0;
    if (!usable())
        return false;
    bits = MS_CTS_ON | MS_DSR_ON;
    return true;
}

bool SocketDevice::escape(std::uint32_t) {
    return usable();
}

bool SocketDevice::read(unsigned char* buffer, std::uint32_t count, std::uint32_t& delivered) {
    delivered = 0;
    if (!usable())
        return false;
    if (count == 0)
        return true;
    for (;;) {
        const ssize_t got = ::recv(fd_, buffer, count, MSG_DONTWAIT);
        if (got > 0) {
            delivered = static_cast<std::uint32_t>(got);
            return true;
        }
        if (got == 0) {
            gone_ = Gone::HungUp;
            return false;
        }
        if (errno == EAGAIN)
            return true;
        if (errno != EINTR)
            return failed(errno);
    }
}

bool SocketDevice::write(const unsigned char* data, std::uint32_t count, std::uint32_t& written) {
    written = 0;
    if (!usable())
        return false;
    // MSG_NOSIGNAL: a peer that has closed must fail the write, not end the program.
    const WriteEnd end = writeWithin(
        fd_, data, count, writeTimeoutMs_, written,
        [this](const unsigned char* rest, std::size_t size) {
            return ::send(fd_, rest, size, MSG_DONTWAIT | MSG_NOSIGNAL);
        },
        [this] { return usable(); });
    return end.done || (end.error != 0 && failed(end.error));
}

void SocketDevice::setWriteTimeout(std::uint32_t milliseconds) {
    writeTimeoutMs_ = milliseconds;
}

bool SocketDevice::close() {
    if (fd_ < 0)
        return false;
    const bool wasUsable = usable();
    const int result = ::close(fd_);
    fd_ = -1;
    return wasUsable && result == 0;
}

} // namespace serial
