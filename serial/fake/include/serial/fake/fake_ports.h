#pragma once

#include <serial/fake/call.h>
#include <serial/fake/fake_port.h>
#include <serial/serial_device.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace serial::fake {

// Port names for tests: every name opens (exclusively) unless the test makes it fail, and
// every call on every device opened here is recorded in order. It must outlive the devices it
// opens.
class FakePorts : public SerialPorts {
public:
    // The far side of `name`, created on first use.
    FakePort& port(const std::string& name) { return ports_[name]; }

    const std::vector<Call>& calls() const { return calls_; }
    std::vector<Call> callsOf(Op op) const;
    void clearCalls() { calls_.clear(); }

    std::unique_ptr<SerialDevice> open(const std::string& name, OpenFailure& failure) override;
    // COM1 to COM15 with the descriptions the test gave their ports.
    std::vector<PortDescription> list() override;
    int listings() const { return listings_; }

    // Used by the devices.
    void record(Call call) { calls_.push_back(std::move(call)); }

private:
    std::map<std::string, FakePort> ports_; // map nodes stay put: devices keep references
    std::vector<Call> calls_;
    int listings_ = 0;
};

} // namespace serial::fake
