#pragma once

#include <serial/serial_advice.h>

#include <map>
#include <string>
#include <vector>

// How the serial devices present on a system get port names: the names that already lead
// somewhere keep their devices, and each device found that none of them leads to takes the
// first free name.
namespace serial {

// Where a port name, or a device found on the system, leads.
struct PortTarget {
    std::string device;      // the device itself, symlinks resolved; empty: it leads nowhere
    Description description; // Nothing: the found device's, if any
};

struct PortNames {
    std::vector<PortDescription> listing;     // "COM1" to "COM15", in order
    std::map<std::string, std::string> found; // a name given to a found device -> that device
};

// `taken`: the names that already lead somewhere, by number (1 for "COM1"); `found`: the
// devices present, in the order they take the free names. A found device that a taken name
// leads to is listed under that name only; found devices beyond the last free name are left
// out.
PortNames assignPortNames(const std::map<int, PortTarget>& taken,
                          const std::vector<PortTarget>& found);

} // namespace serial
