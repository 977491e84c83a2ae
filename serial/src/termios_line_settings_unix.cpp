#include "termios_line_settings.h"

namespace serial::detail {

namespace {

constexpr tcflag_t framingFlags = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS;
constexpr tcflag_t inputFlags = INPCK | IXON | IXOFF;

tcflag_t sizeFlag(std::uint8_t byteSize) {
    switch (byteSize) {
    case 5:
        return CS5;
    case 6:
        return CS6;
    case 7:
        return CS7;
    default:
        return CS8;
    }
}

std::uint8_t byteSizeOf(tcflag_t cflag) {
    switch (cflag & CSIZE) {
    case CS5:
        return 5;
    case CS6:
        return 6;
    case CS7:
        return 7;
    default:
        return 8;
    }
}

tcflag_t parityFlags(std::uint8_t parity) {
    switch (parity) {
    case ParityOdd:
        return PARENB | PARODD;
    case ParityEven:
        return PARENB;
    // With CMSPAR the parity bit is fixed: PARODD makes it 1 (mark), its absence 0 (space).
    case ParityMark:
        return PARENB | CMSPAR | PARODD;
    case ParitySpace:
        return PARENB | CMSPAR;
    default:
        return 0;
    }
}

std::uint8_t parityOf(tcflag_t cflag) {
    if (!(cflag & PARENB))
        return ParityNone;
    if (cflag & CMSPAR)
        return (cflag & PARODD) ? ParityMark : ParitySpace;
    return (cflag & PARODD) ? ParityOdd : ParityEven;
}

} // namespace

void makeRaw(termios& line) {
    // A break is reported through the error counters, not as a zero byte in the data.
    line.c_iflag &= ~(BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IUCLC | IXANY | IMAXBEL);
    line.c_iflag |= IGNBRK;
    line.c_oflag &= ~OPOST;
    line.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    // CLOCAL: losing carrier must not hang the line up; the caller watches CD itself.
    line.c_cflag |= CREAD | CLOCAL;
    // VMIN 1 makes an empty non-blocking read fail with EAGAIN, so that a read of 0 bytes
    // means only one thing: the device has gone.
    line.c_cc[VMIN] = 1;
    line.c_cc[VTIME] = 0;
}

bool applyLineSettings(const LineSettings& settings, termios& line) {
    if (settings.ByteSize < 5 || settings.ByteSize > 8 || settings.Parity > ParitySpace ||
        settings.StopBits > TwoStopBits)
        return false;
    line.c_cflag &= ~framingFlags;
    line.c_cflag |= sizeFlag(settings.ByteSize) | parityFlags(settings.Parity);
    // termios has no 1.5 stop bits: the line gets 2 (an 8250-family UART sends 1.5 itself
    // when the word has 5 bits).
    if (settings.StopBits != OneStopBit)
        line.c_cflag |= CSTOPB;
    // Linux ties CTS output flow and RTS input flow together in one flag.
    if (settings.fOutxCtsFlow || settings.fRtsControl == RtsControlHandshake)
        line.c_cflag |= CRTSCTS;
    line.c_iflag &= ~inputFlags;
    if (settings.fParity)
        line.c_iflag |= INPCK;
    if (settings.fOutX)
        line.c_iflag |= IXON;
    if (settings.fInX)
        line.c_iflag |= IXOFF;
    line.c_cc[VSTART] = static_cast<cc_t>(settings.XonChar);
    line.c_cc[VSTOP] = static_cast<cc_t>(settings.XoffChar);
    return true;
}

LineSettings describeLine(const termios& line, LineSettings base) {
    base.ByteSize = byteSizeOf(line.c_cflag);
    base.Parity = parityOf(line.c_cflag);
    base.StopBits = (line.c_cflag & CSTOPB) ? TwoStopBits : OneStopBit;
    base.fParity = (line.c_iflag & INPCK) != 0;
    base.fOutxCtsFlow = (line.c_cflag & CRTSCTS) != 0;
    if (base.fOutxCtsFlow)
        base.fRtsControl = RtsControlHandshake;
    else if (base.fRtsControl == RtsControlHandshake)
        base.fRtsControl = RtsControlEnable;
    base.fOutX = (line.c_iflag & IXON) != 0;
    base.fInX = (line.c_iflag & IXOFF) != 0;
    base.XonChar = static_cast<char>(line.c_cc[VSTART]);
    base.XoffChar = static_cast<char>(line.c_cc[VSTOP]);
    return base;
}

bool sameLineSettings(const termios& a, const termios& b) {
    return (a.c_cflag & framingFlags) == (b.c_cflag & framingFlags) &&
           (a.c_iflag & inputFlags) == (b.c_iflag & inputFlags) &&
           a.c_cc[VSTART] == b.c_cc[VSTART] && a.c_cc[VSTOP] == b.c_cc[VSTOP];
}

} // namespace serial::detail
