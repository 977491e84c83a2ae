/*
 * Turns COM names directly into Windows devices, keeping no state between calls. Opening builds
 * the device path, leaves the rest to Win32Device and adds advice on failure; listing asks the
 * system about each number without opening a port.
 */
#include "win32_device.h"
#include "win32_errors.h"

#include <serial/win32_ports.h>

namespace serial {

namespace {

Advice adviceFor(OpenFailure::Kind kind) {
    if (kind == OpenFailure::Kind::NoSuchDevice)
        return {Advice::Kind::FindWindowsPort};
    return {};
}

} // namespace

std::unique_ptr<SerialDevice> Win32Ports::open(const std::string& name, OpenFailure& failure) {
    const std::wstring path = win32::devicePath(name);
    if (path.empty()) {
        failure.kind = OpenFailure::Kind::NoSuchDevice;
        failure.device = name;
        failure.advice = adviceFor(failure.kind);
        return nullptr;
    }
    // Set before the open, because Win32Device::open fills in only the kind and reason.
    failure.device = "\\\\.\\" + name;
    auto opened = win32::Win32Device::open(path, failure);
    if (!opened)
        failure.advice = adviceFor(failure.kind);
    return opened;
}

std::vector<PortDescription> Win32Ports::list() {
    std::vector<PortDescription> ports;
    for (int number = FirstPortNumber; number <= LastPortNumber; ++number) {
        const std::string name = "COM" + std::to_string(number);
        // A number with no device stays in the list, with an empty description.
        ports.push_back({name, win32::describeDevice(win32::dosDeviceTarget(name))});
    }
    return ports;
}

} // namespace serial
