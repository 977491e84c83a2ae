// The termios2 interface is the only one that takes a rate that has no Bnnn constant. Its
// structure clashes with the C library's <termios.h>, so it lives alone in this file.
#include "line_speed.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <array>
#include <utility>

namespace serial::detail {

namespace {

// Standard rates keep their constant, so that programs that only know the constants still
// read the speed correctly.
constexpr std::array<std::pair<std::uint32_t, unsigned>, 30> standardSpeeds{{
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
}};

} // namespace

bool readLineSpeed(int fd, std::uint32_t& baud) {
    termios2 line{};
    if (ioctl(fd, TCGETS2, &line) != 0)
        return false;
    baud = line.c_ospeed;
    return true;
}

bool writeLineSpeed(int fd, std::uint32_t baud) {
    termios2 line{};
    if (ioctl(fd, TCGETS2, &line) != 0)
        return false;
    unsigned code = BOTHER;
    for (const auto& [rate, constant] : standardSpeeds)
        if (rate == baud)
            code = constant;
    // No separate input speed: the input runs at the output speed.
    line.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    line.c_cflag |= code;
    line.c_ispeed = baud;
    line.c_ospeed = baud;
    return ioctl(fd, TCSETS2, &line) == 0;
}

} // namespace serial::detail
