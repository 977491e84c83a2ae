#pragma once

#include <serial/serial_device.h>

namespace serial {

// Opens the component's port names ("COM1" ... "COM16") as Windows' own COM devices: on
// Windows the names are native, so there is no port map.
class Win32Ports final : public SerialPorts {
public:
    std::unique_ptr<SerialDevice> open(const std::string& name, OpenFailure& failure) override;
    // Each name with the device the system has under it now, if any.
    std::vector<PortDescription> list() override;
};

} // namespace serial
