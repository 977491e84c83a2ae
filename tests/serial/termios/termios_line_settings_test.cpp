/*
 * Checks the translation between a `LineSettings` record and a `termios` structure purely in
 * memory, so parity and short words, which a pty does not keep, can be covered too.
 * `applyLineSettings` writes a record into an existing line, clearing what the record leaves off
 * but keeping unrelated flags. `describeLine` goes the other way and consults the record passed to
 * it where the flags cannot decide. `makeRaw` turns off the processing of bytes without touching
 * framing or flow control. The tests start from the same cooked line, whose flags they expect to
 * be cleared or kept.
 */
#include "termios_line_settings.h"

#include <gtest/gtest.h>

using namespace serial;
using serial::detail::applyLineSettings;
using serial::detail::describeLine;
using serial::detail::makeRaw;

namespace {

// A line as a terminal comes up: cooked, echoing, XON/XOFF on.
termios cookedLine() {
    // `VMIN` is 0 here so that the raw-mode test can see it become 1; whatever is not set below is
    // zero.
    termios line{};
    line.c_iflag = ICRNL | IXON | IXOFF | BRKINT | IMAXBEL;
    line.c_oflag = OPOST | ONLCR;
    line.c_lflag = ICANON | ECHO | ECHOE | ISIG | IEXTEN;
    line.c_cflag = CS8 | CREAD | HUPCL;
    line.c_cc[VSTART] = 0x11;
    line.c_cc[VSTOP] = 0x13;
    line.c_cc[VMIN] = 0;
    return line;
}

TEST(TermiosLineSettings, FramingMapsOntoCflagAndBack) {
    // Stop bits read back have a field of their own because one flag covers both 1.5 and 2:
    // writing 1.5 sets `CSTOPB`, which alone reads as 2.
    struct Case {
        std::uint8_t byteSize, parity, stopBits;
        tcflag_t flags;
        std::uint8_t stopBitsReadBack;
    };
    // `CMSPAR` turns odd and even into mark and space: with `PARODD` the parity bit is fixed at
    // mark, without it at space.
    const Case cases[] = {
        {8, ParityNone, OneStopBit, CS8, OneStopBit},
        {7, ParityEven, OneStopBit, CS7 | PARENB, OneStopBit},
        {7, ParityOdd, TwoStopBits, CS7 | PARENB | PARODD | CSTOPB, TwoStopBits},
        {5, ParityMark, OneAndAHalfStopBits, CS5 | PARENB | CMSPAR | PARODD | CSTOPB, TwoStopBits},
        {6, ParitySpace, OneStopBit, CS6 | PARENB | CMSPAR, OneStopBit},
    };
    // Masks all the framing bits, so a stale flag left over fails the comparison just as a missing
    // one does.
    const tcflag_t framing = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB;
    for (const auto& c : cases) {
        LineSettings settings;
        settings.ByteSize = c.byteSize;
        settings.Parity = c.parity;
        settings.StopBits = c.stopBits;
        termios line = cookedLine();
        line.c_cflag |= PARENB | PARODD | CMSPAR | CSTOPB; // stale framing must go
        ASSERT_TRUE(applyLineSettings(settings, line));
        EXPECT_EQ(line.c_cflag & framing, c.flags) << int(c.byteSize) << int(c.parity);
        EXPECT_TRUE(line.c_cflag & CREAD) << "other cflag bits are kept";

        // Gets a fresh record and not `settings`, so the values of the case have to come from the
        // flags.
        const LineSettings back = describeLine(line, LineSettings{});
        EXPECT_EQ(back.ByteSize, c.byteSize);
        EXPECT_EQ(back.Parity, c.parity);
        EXPECT_EQ(back.StopBits, c.stopBitsReadBack);
    }
}

TEST(TermiosLineSettings, FlowControlParityCheckAndXonXoffCharacters) {
    LineSettings settings;
    // CTS flow control must set the hardware flag even though RTS is disabled in the same record.
    settings.fOutxCtsFlow = true;
    settings.fRtsControl = RtsControlDisable;
    settings.fOutX = true;
    settings.fParity = true;
    settings.XonChar = 'Q';
    settings.XoffChar = 'S';
    termios line = cookedLine();
    ASSERT_TRUE(applyLineSettings(settings, line));
    EXPECT_TRUE(line.c_cflag & CRTSCTS);
    EXPECT_TRUE(line.c_iflag & IXON);
    // The cooked line had this flag on, so this shows clearing and not mere absence.
    EXPECT_FALSE(line.c_iflag & IXOFF) << "fInX clear turns input flow control off";
    EXPECT_TRUE(line.c_iflag & INPCK);
    EXPECT_EQ(line.c_cc[VSTART], 'Q');
    EXPECT_EQ(line.c_cc[VSTOP], 'S');

    // RTS handshaking alone also needs the one Linux flag for hardware flow control.
    settings = LineSettings{};
    settings.fRtsControl = RtsControlHandshake;
    ASSERT_TRUE(applyLineSettings(settings, line));
    EXPECT_TRUE(line.c_cflag & CRTSCTS);

    // No handshaking of either kind clears what the line came up with.
    settings = LineSettings{};
    // The line still carries `CRTSCTS` from the step before, so it has to be actively cleared.
    ASSERT_TRUE(applyLineSettings(settings, line));
    EXPECT_FALSE(line.c_cflag & CRTSCTS);
    EXPECT_FALSE(line.c_iflag & (IXON | IXOFF | INPCK));
}

TEST(TermiosLineSettings, DescribingHardwareFlowControlSetsBothRecordMembers) {
    termios line = cookedLine();
    line.c_cflag |= CRTSCTS;
    // One flag stands for both directions, so it sets both members although the record passed in
    // has neither.
    LineSettings described = describeLine(line, LineSettings{});
    EXPECT_TRUE(described.fOutxCtsFlow);
    EXPECT_EQ(described.fRtsControl, RtsControlHandshake);
    EXPECT_TRUE(described.fOutX);
    EXPECT_TRUE(described.fInX);

    line.c_cflag &= ~CRTSCTS;
    // The record passed in still says handshake, which a clear flag contradicts; it must fall back
    // to enabled.
    described = describeLine(line, described);
    EXPECT_FALSE(described.fOutxCtsFlow);
    EXPECT_EQ(described.fRtsControl, RtsControlEnable);
    // A clear flag fits a disabled RTS as well as an enabled one, so here the record's choice is
    // kept.
    LineSettings disabled;
    disabled.fRtsControl = RtsControlDisable;
    EXPECT_EQ(describeLine(line, disabled).fRtsControl, RtsControlDisable);
}

TEST(TermiosLineSettings, RefusesRecordsNoLineCanBeAndLeavesTheLineAlone) {
    auto with = [](auto change) {
        LineSettings settings;
        change(settings);
        return settings;
    };
    // Word lengths 4 and 9 lie just outside the 5 to 8 bits that termios can express.
    const LineSettings refused[] = {
        with([](LineSettings& s) { s.ByteSize = 4; }),
        with([](LineSettings& s) { s.ByteSize = 9; }),
        with([](LineSettings& s) { s.Parity = 5; }),
        with([](LineSettings& s) { s.StopBits = 3; }),
    };
    for (const auto& settings : refused) {
        termios line = cookedLine();
        EXPECT_FALSE(applyLineSettings(settings, line));
        // Compared with a newly made line: a refusal must come before any flag is changed.
        EXPECT_EQ(line.c_cflag, cookedLine().c_cflag);
        EXPECT_EQ(line.c_iflag, cookedLine().c_iflag);
    }
}

TEST(TermiosLineSettings, RawModePassesBytesUnchangedAndKeepsFramingAndFlowControl) {
    termios line = cookedLine();
    // The word length is a field of several bits, so the old value has to be cleared first; `CS7`
    // merged into `CS8` would still read as `CS8`.
    line.c_cflag = (line.c_cflag & ~CSIZE) | CS7 | PARENB | CRTSCTS;
    makeRaw(line);
    EXPECT_FALSE(line.c_lflag & (ICANON | ECHO | ISIG | IEXTEN));
    EXPECT_FALSE(line.c_oflag & OPOST);
    EXPECT_FALSE(line.c_iflag & (ICRNL | BRKINT));
    EXPECT_TRUE(line.c_iflag & IGNBRK) << "a break must not arrive as a zero byte";
    EXPECT_TRUE(line.c_cflag & CLOCAL) << "losing carrier must not hang the line up";
    EXPECT_TRUE(line.c_cflag & CREAD);
    EXPECT_EQ(line.c_cc[VMIN], 1) << "an empty non-blocking read must say EAGAIN, not EOF";
    EXPECT_EQ(line.c_cc[VTIME], 0);
    // Raw mode must not reset the line to 8 bits without parity, which the C library's `cfmakeraw`
    // would do.
    EXPECT_EQ(line.c_cflag & (CSIZE | PARENB | CRTSCTS), CS7 | PARENB | CRTSCTS);
    EXPECT_EQ(line.c_iflag & (IXON | IXOFF), IXON | IXOFF);
}

} // namespace
