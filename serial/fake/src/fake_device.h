#pragma once

#include <serial/fake/fake_port.h>
#include <serial/fake/fake_ports.h>
#include <serial/serial_device.h>

#include <string>

namespace serial::fake {

class FakeDevice : public SerialDevice {
public:
    FakeDevice(FakePorts& ports, FakePort& port, std::string name);
    // Like a handle dropped without a close call: nothing is recorded, the name is free again.
    ~FakeDevice() override;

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
    GoneDetail goneDetail() override;
    bool close() override;

private:
    // Records the call; true when it is to succeed.
    bool enter(Call call);
    bool fails(Op op);

    FakePorts& ports_;
    FakePort& port_;
    std::string name_;
    bool closed_ = false;
    Gone gone_ = Gone::No;
};

} // namespace serial::fake
