#pragma once

#include <serial/serial_device.h>

#include <map>
#include <string>
#include <vector>

namespace serial {

// Opens the component's port names as termios devices: through the port map (port_map.h),
// and, for a name the last listing gave to a device it found, that device.
//
// A listing names the serial devices present (USB modems and phones, Bluetooth serial ports)
// that no name leads to yet, on the first free names; a name is free unless the port map
// links it or its serial port /dev/ttyS<n-1> has a UART behind it.
class TermiosPorts final : public SerialPorts {
public:
    std::unique_ptr<SerialDevice> open(const std::string& name, OpenFailure& failure) override;
    std::vector<PortDescription> list() override;

private:
    // The ports directories passed over now; tells OnPassedOver of each once.
    std::vector<SkippedDirectory> passedOver();

    std::map<std::string, std::string> found_;
    std::vector<SkippedDirectory> told_;
};

} // namespace serial
