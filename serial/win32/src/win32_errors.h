#pragma once

#include <serial/serial_advice.h>
#include <serial/serial_device.h>

#include <cstdint>
#include <string>

namespace serial::win32 {

// What a failed CreateFileW on a COM device means to a user.
OpenFailure::Kind kindOfOpenError(std::uint32_t error);

// How a call on an open COM handle that failed with `error` finds the device: gone for good
// (removed, or its link hung up), or still there (a failure that passes).
Gone goneBy(std::uint32_t error);

// The driver has no modem-control lines to read or drive: Wine's COM ports on a Linux
// pseudo-terminal, and some virtual and Bluetooth COM drivers.
bool meansNoModemLines(std::uint32_t error);

// The system's own words for an error, in English where the system has them.
std::string systemText(std::uint32_t error);

// "\\.\COMn" for COM1 ... COM16 written exactly so; empty for any other name. The device
// namespace prefix is needed from COM10 on and harmless below it.
std::wstring devicePath(const std::string& name);

// What the system has under a DOS device name ("COM3"): its kernel device
// ("\\Device\\BthModem0"); empty when there is none.
std::string dosDeviceTarget(const std::string& name);

// What a kernel device ("\\Device\\BthModem0") is, by the driver behind it; Nothing for none.
Description describeDevice(const std::string& device);

} // namespace serial::win32
