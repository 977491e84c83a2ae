#pragma once

#include <cstdint>

// The line speed in bits per second, any rate the driver accepts, not only the standard
// ones. On failure errno tells why.
namespace serial::detail {

bool readLineSpeed(int fd, std::uint32_t& baud);
bool writeLineSpeed(int fd, std::uint32_t baud);

} // namespace serial::detail
