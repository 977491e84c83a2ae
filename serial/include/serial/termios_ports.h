#pragma once

#include <serial/serial_device.h>

namespace serial {

// Opens the component's port names through the port map (port_map.h) as termios devices.
class TermiosPorts final : public SerialPorts {
public:
    std::unique_ptr<SerialDevice> open(const std::string& name, OpenFailure& failure) override;
};

} // namespace serial
