#pragma once

#include <serial/serial_device.h>

#include <memory>
#include <string>
#include <vector>

namespace serial {

class BluezPortsPrivate;

// The ports of another backend, and beside them the paired Bluetooth phones that offer a
// serial service (Serial Port or Dial-up Networking), each on the first port name that backend
// leaves free, described by its name. Opening such a name asks BlueZ, over the system
// bus, to connect the service; the device it returns at once is connecting, and carries the
// link from the moment BlueZ hands the connected socket over. Its calls never wait for BlueZ.
//
// It needs the Qt event loop running on this thread for BlueZ's answers to arrive. Without
// a system bus, or without BlueZ on it, it lists and opens what the other backend does.
class BluezPorts final : public SerialPorts {
public:
    explicit BluezPorts(SerialPorts& wired);
    ~BluezPorts() override;
    BluezPorts(const BluezPorts&) = delete;
    BluezPorts& operator=(const BluezPorts&) = delete;

    std::unique_ptr<SerialDevice> open(const std::string& name, OpenFailure& failure) override;
    std::vector<PortDescription> list() override;

private:
    std::unique_ptr<BluezPortsPrivate> d;
};

// Why a Bluetooth connection attempt to the phone `alias` on `port` failed, from BlueZ's error
// name and message.
GoneDetail bluetoothConnectFailure(const std::string& alias, const std::string& port,
                                   const std::string& errorName, const std::string& errorMessage);

} // namespace serial
