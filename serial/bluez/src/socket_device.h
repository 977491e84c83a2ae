#pragma once

#include <serial/serial_device.h>

#include <cstdint>

namespace serial {

// A connected stream socket (a Bluetooth serial link that BlueZ handed over) as a serial
// device. The link has no line of its own: the line settings are kept and reported back but
// change nothing, and like every line-less device it reports CTS and DSR held while it is up.
// The peer closing its end, or the link dropping, is a hang-up.
class SocketDevice final : public SerialDevice {
public:
    // Takes `fd`, which must be a connected stream socket, and makes it non-blocking.
    explicit SocketDevice(int fd);
    ~SocketDevice() override;
    SocketDevice(const SocketDevice&) = delete;
    SocketDevice& operator=(const SocketDevice&) = delete;

    bool setupQueues(std::uint32_t inQueue, std::uint32_t outQueue) override;
    bool purge(std::uint32_t flags) override;
    bool getState(LineSettings& settings) override;
    bool setState(const LineSettings& settings) override;
    bool clearError(std::uint32_t& errors, CommStatus& status) override;
    bool modemStatus(std::uint32_t& bits) override;
    bool escape(std::uint32_t function) override;
    bool read(unsigned char* buffer, std::uint32_t count, std::uint32_t& delivered) override;
    bool write(const unsigned char* data, std::uint32_t count, std::uint32_t& written) override;
    void setWriteTimeout(std::uint32_t milliseconds) override;
    Gone gone() override;
    bool close() override;

private:
    bool usable();
    bool failed(int error);
    std::uint32_t queued() const;

    int fd_;
    Gone gone_ = Gone::No;
    std::uint32_t writeTimeoutMs_ = 100;
    LineSettings settings_;
};

} // namespace serial
