#include "device_scan.h"

#include <serial/port_map.h>
#include <serial/port_names.h>
#include <serial/termios_device.h>
#include <serial/termios_ports.h>

#include <iostream>
#include <system_error>

namespace serial {

namespace {

namespace fs = std::filesystem;

std::string adviceFor(OpenFailure::Kind kind, const std::string& name) {
    switch (kind) {
    case OpenFailure::Kind::NoSuchDevice:
        return "Check that the phone is connected, or map " + name +
               " to its serial device in ~/.config/deskcar/ports.";
    case OpenFailure::Kind::PermissionDenied:
        return "Your user must be allowed to use serial devices: on Debian, add it to the "
               "dialout group (sudo adduser $USER dialout) and log in again.";
    default:
        return {};
    }
}

// What a name's link leads to, described as the device found there, if it is one.
PortTarget linkTarget(const fs::path& link, bool published, const ScannedDevices& scanned) {
    std::error_code error;
    const fs::path device = fs::canonical(link, error);
    if (error) {
        const fs::path target = fs::read_symlink(link, error);
        return {{}, (error ? link : target).string() + ", not present"};
    }
    if (published)
        return {device.string(), "Virtual phone " + device.string()};
    for (const PortTarget& found : scanned.found) {
        if (found.device == device.string())
            return found;
    }
    for (const auto& [number, port] : scanned.serialPorts) {
        if (port.device == device.string())
            return port;
    }
    return {device.string(), device.string()};
}

} // namespace

std::vector<std::string> TermiosPorts::passedOver() {
    std::vector<std::string> skipped = skippedPortsDirectories();
    for (const std::string& sentence : skipped) {
        if (told_.insert(sentence).second)
            std::cerr << "deskcar: " << sentence << "\n";
    }
    return skipped;
}

std::vector<PortDescription> TermiosPorts::list() {
    passedOver();
    const ScannedDevices scanned = scanSerialDevices();
    const fs::path published = runtimePortsDirectory(false);
    std::map<int, PortTarget> taken;
    for (int number = FirstPortNumber; number <= LastPortNumber; ++number) {
        const fs::path link = portLink("COM" + std::to_string(number));
        if (!link.empty()) {
            taken[number] = linkTarget(link, link.parent_path() == published, scanned);
        } else if (const auto port = scanned.serialPorts.find(number - 1);
                   port != scanned.serialPorts.end()) {
            taken[number] = port->second;
        }
    }
    PortNames names = assignPortNames(taken, scanned.found);
    found_ = std::move(names.found);
    return names.listing;
}

std::unique_ptr<SerialDevice> TermiosPorts::open(const std::string& name, OpenFailure& failure) {
    const auto found = found_.find(name);
    const fs::path device = found != found_.end() ? fs::path(found->second) : resolvePortName(name);
    if (device.empty()) {
        failure.kind = OpenFailure::Kind::NoSuchDevice;
        failure.device = name;
        failure.reason = notAPortName();
        failure.advice = adviceFor(failure.kind, name);
        return nullptr;
    }
    auto opened = TermiosDevice::open(device, failure);
    if (!opened) {
        failure.passedOver = passedOver();
        // The device's own advice (who holds it, say) is the more precise.
        if (failure.advice.empty())
            failure.advice = adviceFor(failure.kind, name);
    }
    return opened;
}

} // namespace serial
