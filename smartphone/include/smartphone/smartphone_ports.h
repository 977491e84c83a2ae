#pragma once

#include <serial/serial_device.h>

#include <memory>
#include <string>
#include <vector>

namespace smartphone {

class InsidePhone;

// The ports of another backend, and beside them the phone inside deskcar on a port name that
// backend leaves free: COM9 when it can, else the highest free name, so that the devices
// found, which take the lowest free names, keep theirs. The name is chosen at each listing
// (and before the first open, if no listing came first) and kept until the next, so that the
// name the user picked opens what the list said.
class SmartphonePorts final : public serial::SerialPorts {
public:
    static constexpr int preferredPortNumber = 9;

    // `others` and `phone` must outlive this and the devices it opens.
    SmartphonePorts(serial::SerialPorts& others, InsidePhone& phone);
    ~SmartphonePorts() override;

    std::unique_ptr<serial::SerialDevice> open(const std::string& name,
                                               serial::OpenFailure& failure) override;
    std::vector<serial::PortDescription> list() override;

    // The inside phone's name at the last listing; empty when every name was taken.
    const std::string& phoneName() const { return phoneName_; }

private:
    serial::SerialPorts& others_;
    InsidePhone& phone_;
    std::string phoneName_;
    bool listed_ = false;
};

} // namespace smartphone
