#include "device_scan.h"

#include <libudev.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>

namespace serial {

namespace {

struct UdevDeleter {
    void operator()(udev* u) const { udev_unref(u); }
    void operator()(udev_enumerate* e) const { udev_enumerate_unref(e); }
    void operator()(udev_device* d) const { udev_device_unref(d); }
};
template <class T> using UdevPtr = std::unique_ptr<T, UdevDeleter>;

std::string text(const char* value) {
    return value != nullptr ? value : "";
}

// A device's own words go into a one-line list: no control characters, no runs of blanks
// (the database's names use underscores for blanks), and not too long.
std::string cleaned(std::string words) {
    std::string out;
    for (char c : words) {
        const bool blank =
            c == '_' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == ' ';
        if (blank) {
            if (!out.empty() && out.back() != ' ')
                out += ' ';
        } else {
            out += c;
        }
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    constexpr std::size_t longest = 48;
    if (out.size() > longest) {
        out.resize(longest);
        // Not in the middle of a UTF-8 sequence.
        while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xC0) == 0x80)
            out.pop_back();
        if (!out.empty() && (static_cast<unsigned char>(out.back()) & 0x80) != 0)
            out.pop_back();
    }
    return out;
}

// The maker and model, as the USB device names itself, or else as the hardware database
// knows its ids; empty when neither knows.
std::string usbName(udev_device* tty) {
    std::string maker;
    std::string model;
    if (udev_device* usb =
            udev_device_get_parent_with_subsystem_devtype(tty, "usb", "usb_device")) {
        maker = cleaned(text(udev_device_get_sysattr_value(usb, "manufacturer")));
        model = cleaned(text(udev_device_get_sysattr_value(usb, "product")));
    }
    if (maker.empty())
        maker = cleaned(text(udev_device_get_property_value(tty, "ID_VENDOR_FROM_DATABASE")));
    if (model.empty())
        model = cleaned(text(udev_device_get_property_value(tty, "ID_MODEL_FROM_DATABASE")));
    if (model.empty())
        model = cleaned(text(udev_device_get_property_value(tty, "ID_MODEL")));
    if (model.empty())
        return maker;
    // Many products repeat the maker's name.
    if (maker.empty() || model.compare(0, maker.size(), maker) == 0)
        return model;
    return maker + " " + model;
}

Description usbDevice(const std::string& node, udev_device* tty) {
    return {Description::Kind::UsbDevice, node, usbName(tty)};
}

// The number after `prefix` in `name`, or -1.
int numberAfter(const std::string& name, const char* prefix) {
    const std::size_t length = std::strlen(prefix);
    if (name.size() <= length || name.compare(0, length, prefix) != 0)
        return -1;
    int number = 0;
    for (std::size_t i = length; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9' || number > 100000)
            return -1;
        number = number * 10 + (name[i] - '0');
    }
    return number;
}

} // namespace

ScannedDevices scanSerialDevices() {
    ScannedDevices scanned;
    UdevPtr<udev> context(udev_new());
    if (!context)
        return scanned;
    UdevPtr<udev_enumerate> enumerate(udev_enumerate_new(context.get()));
    if (!enumerate || udev_enumerate_add_match_subsystem(enumerate.get(), "tty") < 0)
        return scanned;
    // Only these kinds can be a phone's port. Naming them spares libudev a walk through sysfs
    // for each of the 64 virtual consoles, which every machine has: that walk was most of the
    // listing's time.
    for (const char* kind : {"ttyACM*", "ttyUSB*", "rfcomm*", "ttyS*"}) {
        if (udev_enumerate_add_match_sysname(enumerate.get(), kind) < 0)
            return scanned;
    }
    if (udev_enumerate_scan_devices(enumerate.get()) < 0)
        return scanned;

    // Kind, then number: ttyACM0 before ttyACM1 before ttyUSB0 before rfcomm0.
    std::vector<std::tuple<int, int, PortTarget>> found;
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate.get())) {
        UdevPtr<udev_device> tty(
            udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(entry)));
        if (!tty)
            continue;
        const std::string name = text(udev_device_get_sysname(tty.get()));
        std::string node = text(udev_device_get_devnode(tty.get()));
        if (node.empty())
            node = "/dev/" + name;
        if (const int n = numberAfter(name, "ttyACM"); n >= 0) {
            found.emplace_back(0, n, PortTarget{node, usbDevice(node, tty.get())});
        } else if (const int n = numberAfter(name, "ttyUSB"); n >= 0) {
            found.emplace_back(1, n, PortTarget{node, usbDevice(node, tty.get())});
        } else if (const int n = numberAfter(name, "rfcomm"); n >= 0) {
            found.emplace_back(2, n,
                               PortTarget{node, {Description::Kind::BluetoothSerialPort, node}});
        } else if (const int n = numberAfter(name, "ttyS"); n >= 0) {
            // The kernel keeps a few of these whether or not a UART is there; those have no
            // type (0, unknown).
            const std::string type = text(udev_device_get_sysattr_value(tty.get(), "type"));
            if (!type.empty() && type != "0")
                scanned.serialPorts[n] = PortTarget{node, {Description::Kind::SerialPort, node}};
        }
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return std::tie(std::get<0>(a), std::get<1>(a)) < std::tie(std::get<0>(b), std::get<1>(b));
    });
    for (auto& [kind, number, target] : found)
        scanned.found.push_back(std::move(target));
    return scanned;
}

} // namespace serial
