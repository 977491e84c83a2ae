#pragma once

#include <serial/port_names.h>

#include <map>
#include <vector>

namespace serial {

struct ScannedDevices {
    // USB modems and phones, then Bluetooth serial ports, each with what it is.
    std::vector<PortTarget> found;
    // The serial ports /dev/ttyS<n> that have a UART behind them, by n.
    std::map<int, PortTarget> serialPorts;
};

// The serial devices present now, as the system's device manager knows them; nothing when it
// cannot be asked.
ScannedDevices scanSerialDevices();

} // namespace serial
