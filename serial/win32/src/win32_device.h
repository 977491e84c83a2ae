#pragma once

#include <serial/serial_device.h>

#include <windows.h>

namespace serial::win32 {

// One COM device on a synchronous Win32 handle. The line-settings record is a DCB, member
// for member. Reads never wait: the handle's time-outs make a read deliver what is queued.
// A write waits at most the write timeout in all (the handle's total write time-out).
class Win32Device final : public SerialDevice {
public:
    // Opens `path` ("\\.\COMn") for exclusive use, or returns null with `failure` filled in.
    static std::unique_ptr<Win32Device> open(const std::wstring& path, OpenFailure& failure);

    ~Win32Device() override;
    Win32Device(const Win32Device&) = delete;
    Win32Device& operator=(const Win32Device&) = delete;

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
    explicit Win32Device(HANDLE handle);
    bool usable() const { return handle_ != INVALID_HANDLE_VALUE && gone_ == Gone::No; }
    // Records whether a failed call found the device gone; false, for returning.
    bool failed();
    bool setTimeouts();

    HANDLE handle_;
    Gone gone_ = Gone::No;
    bool noModemLines_ = false;
    std::uint32_t writeTimeout_ = 100;
};

// The record and the DCB, member for member.
DCB toDcb(const LineSettings& settings, DCB dcb);
LineSettings fromDcb(const DCB& dcb);

} // namespace serial::win32
