#include "win32_device.h"
#include "win32_errors.h"

#include <serial/win32_ports.h>

namespace serial {

std::unique_ptr<SerialDevice> Win32Ports::open(const std::string& name, OpenFailure& failure) {
    const std::wstring path = win32::devicePath(name);
    if (path.empty()) {
        failure.kind = OpenFailure::Kind::NoSuchDevice;
        failure.device = name;
        failure.reason = "not a port name (COM1 to COM16)";
        return nullptr;
    }
    failure.device = "\\\\.\\" + name;
    return win32::Win32Device::open(path, failure);
}

std::vector<PortDescription> Win32Ports::list() {
    std::vector<PortDescription> ports;
    for (int number = FirstPortNumber; number <= LastPortNumber; ++number) {
        const std::string name = "COM" + std::to_string(number);
        ports.push_back({name, win32::describeDevice(win32::dosDeviceTarget(name))});
    }
    return ports;
}

} // namespace serial
