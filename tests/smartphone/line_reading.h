#pragma once

// What deskcar's side of the inside phone's line finds there: everything the phone has written
// and deskcar has not read yet.
#include <serial/serial_device.h>

#include <cstdint>
#include <string>

namespace smartphone_test {

inline std::string readAll(serial::SerialDevice& line) {
    unsigned char buffer[256];
    std::string got;
    std::uint32_t delivered = 0;
    while (line.read(buffer, sizeof buffer, delivered) && delivered > 0)
        got.append(reinterpret_cast<const char*>(buffer), delivered);
    return got;
}

} // namespace smartphone_test
