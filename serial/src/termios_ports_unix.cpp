/*
 * Lists serial ports under COM names and opens them through termios. A listing scans the devices,
 * gives each number its port link's target or else a scanned serial port, and hands the result to
 * assignPortNames with the other devices found. The name-to-device map that comes back is kept in
 * found_, which open consults before resolvePortName, so a listed name opens the device it was
 * last listed with.
 */
#include "device_scan.h"

#include <serial/port_map.h>
#include <serial/port_names.h>
#include <serial/termios_device.h>
#include <serial/termios_ports.h>

#include <algorithm>
#include <system_error>

namespace serial {

namespace {

namespace fs = std::filesystem;

Advice adviceFor(OpenFailure::Kind kind, const std::string& name) {
    switch (kind) {
    case OpenFailure::Kind::NoSuchDevice:
        return {Advice::Kind::ConnectOrMapPort, name};
    case OpenFailure::Kind::PermissionDenied:
        return {Advice::Kind::JoinDialoutGroup};
    default:
        return {};
    }
}

// What a name's link leads to, described as the device found there, if it is one.
PortTarget linkTarget(const fs::path& link, bool published, const ScannedDevices& scanned) {
    std::error_code error;
    const fs::path device = fs::canonical(link, error);
    if (error) {
        // A dangling link makes canonical fail, so the port is shown as not present with the
        // link's own text. read_symlink sets `error` afresh: the link's path stands in only if
        // that read fails too.
        const fs::path target = fs::read_symlink(link, error);
        return {{}, {Description::Kind::NotPresent, (error ? link : target).string()}};
    }
    // Tested before the scan results, so a published link counts as a virtual phone even if the
    // scan found the same device.
    if (published)
        return {device.string(), {Description::Kind::VirtualPhone, device.string()}};
    for (const PortTarget& found : scanned.found) {
        if (found.device == device.string())
            return found;
    }
    for (const auto& [number, port] : scanned.serialPorts) {
        if (port.device == device.string())
            return port;
    }
    return {device.string(), {Description::Kind::Device, device.string()}};
}

} // namespace

std::vector<SkippedDirectory> TermiosPorts::passedOver() {
    std::vector<SkippedDirectory> skipped = skippedPortsDirectories();
    for (const SkippedDirectory& directory : skipped) {
        if (std::find(told_.begin(), told_.end(), directory) != told_.end())
            continue;
        // Remembered even with no callback set, so a callback set later does not hear of this
        // directory. The returned list still holds it every time.
        told_.push_back(directory);
        if (OnPassedOver)
            OnPassedOver(directory);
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
            // A link wins over a scanned port of the same number. Scanned ports count from 0, so
            // COM1 falls back to key 0; a number with neither stays out of `taken`.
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
        failure.advice = adviceFor(failure.kind, name);
        return nullptr;
    }
    auto opened = TermiosDevice::open(device, failure);
    if (!opened) {
        failure.passedOver = passedOver();
        // The device's own advice (who holds it, say) is the more precise.
        if (failure.advice.kind == Advice::Kind::None)
            failure.advice = adviceFor(failure.kind, name);
    }
    return opened;
}

} // namespace serial
