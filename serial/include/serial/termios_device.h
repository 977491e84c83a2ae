#pragma once

#include <serial/serial_device.h>

#include <filesystem>

namespace serial {

// A terminal device driven through termios, passing bytes unchanged. Reads never wait for
// data that is not there, and a write waits for room in the driver's queue no longer than
// its timeout.
class TermiosDevice final : public SerialDevice {
public:
    // Opens `device` for exclusive use, or returns null with `failure` filled in.
    static std::unique_ptr<TermiosDevice> open(const std::filesystem::path& device,
                                               OpenFailure& failure);

    ~TermiosDevice() override;
    TermiosDevice(const TermiosDevice&) = delete;
    TermiosDevice& operator=(const TermiosDevice&) = delete;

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
    // The driver's running totals of line errors; differences between two readings are the
    // errors in between.
    struct ErrorCounts {
        std::uint32_t frame = 0;
        std::uint32_t overrun = 0;
        std::uint32_t parity = 0;
        std::uint32_t brk = 0;
        std::uint32_t bufferOverrun = 0;
    };

    explicit TermiosDevice(int fd);
    bool usable();
    bool failed(int error);
    bool readErrorCounts(ErrorCounts& counts);
    bool driveLine(int line, bool raise);

    int fd_;
    Gone gone_ = Gone::No;
    std::uint32_t writeTimeoutMs_ = 100;
    bool exclusive_ = false;
    bool countsErrors_ = false;
    ErrorCounts errorCounts_;
    // The record as last written, members termios has no place for included, and the line
    // as the driver reported it right after that write. A member whose part of the line is
    // still as it was then is reported as written.
    LineSettings written_;
    LineSettings lineAfterWrite_;
};

} // namespace serial
