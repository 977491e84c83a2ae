#include <serial/port_map.h>
#include <serial/termios_device.h>
#include <serial/termios_ports.h>

namespace serial {

std::unique_ptr<SerialDevice> TermiosPorts::open(const std::string& name, OpenFailure& failure) {
    const auto device = resolvePortName(name);
    if (device.empty()) {
        failure.kind = OpenFailure::Kind::NoSuchDevice;
        failure.device = name;
        failure.reason = "not a port name (COM1 to COM16)";
        return nullptr;
    }
    return TermiosDevice::open(device, failure);
}

} // namespace serial
