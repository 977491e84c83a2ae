/*
 * Checks the translations between the serial code's own types and Win32's: port names to device
 * paths, error codes to failure kinds, kernel device names to descriptions, and line settings to a
 * DCB and back. No port is opened; each test feeds in constants and compares the results, so the
 * tests share no state. The same error code can mean different things to different functions:
 * ERROR_ACCESS_DENIED is Busy to kindOfOpenError but Removed to goneBy.
 */
#include "win32_device.h"
#include "win32_errors.h"

#include <gtest/gtest.h>

namespace serial::win32 {
namespace {

TEST(Win32PortNames, OnlyCom1ToCom16WrittenExactlyOpenAnything) {
    EXPECT_EQ(devicePath("COM1"), L"\\\\.\\COM1");
    EXPECT_EQ(devicePath("COM9"), L"\\\\.\\COM9");
    EXPECT_EQ(devicePath("COM16"), L"\\\\.\\COM16");
    // An empty path means the name was refused. The near misses cover both ends of the range (0
    // and 17), a leading zero, lower case, a trailing space or colon, and a path prefix.
    for (const char* name : {"", "COM", "COM0", "COM01", "COM17", "com1", "COM1 ", "LPT1",
                             "COM1:", "..\\COM1", "COM-1", "COM100"})
        EXPECT_EQ(devicePath(name), L"") << name;
}

TEST(Win32Errors, OpenFailuresInWords) {
    using Kind = OpenFailure::Kind;
    const struct {
        DWORD error;
        Kind kind;
    } cases[] = {
        {ERROR_FILE_NOT_FOUND, Kind::NoSuchDevice},
        {ERROR_PATH_NOT_FOUND, Kind::NoSuchDevice},
        {ERROR_ACCESS_DENIED, Kind::Busy},
        {ERROR_SHARING_VIOLATION, Kind::Busy},
        {ERROR_LOCK_VIOLATION, Kind::Busy}, // Wine: a tty that another program holds exclusively
        {ERROR_NOT_SUPPORTED, Kind::NotASerialDevice},
        {ERROR_OUTOFMEMORY, Kind::Other},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kindOfOpenError(c.error), c.kind) << c.error;
    EXPECT_NE(systemText(ERROR_FILE_NOT_FOUND), "");
    // Windows ends its message texts with a line break, which must be cut off before the text can
    // stand inside a line.
    EXPECT_EQ(systemText(ERROR_FILE_NOT_FOUND).back() != '\n', true);
}

// The drivers Windows ships for the links a phone comes over, told by their kernel devices.
TEST(Win32Errors, AKernelDeviceIsDescribedByItsDriver) {
    using Kind = Description::Kind;
    const struct {
        const char* device;
        Kind kind;
    } cases[] = {
        {"", Kind::Nothing},
        {"\\Device\\BthModem0", Kind::WindowsBluetoothPort},
        {"\\Device\\USBSER000", Kind::WindowsUsbDevice},
        {"\\Device\\Serial0", Kind::WindowsSerialPort},
        {"\\Device\\VCP0", Kind::Device},
    };
    // The description keeps the device name beside the kind, so an unrecognised driver such as
    // VCP0 can still be shown by name.
    for (const auto& c : cases)
        EXPECT_EQ(describeDevice(c.device), (Description{c.kind, c.device})) << c.device;
}

TEST(Win32Errors, GoneAndLineLessAreTold) {
    for (DWORD error : {ERROR_DEVICE_REMOVED, ERROR_BAD_COMMAND, ERROR_ACCESS_DENIED,
                        ERROR_FILE_NOT_FOUND, ERROR_INVALID_HANDLE, ERROR_GEN_FAILURE})
        EXPECT_EQ(goneBy(error), Gone::Removed) << error;
    for (DWORD error : {ERROR_DEV_NOT_EXIST, ERROR_NETNAME_DELETED, ERROR_NOT_READY})
        EXPECT_EQ(goneBy(error), Gone::HungUp) << error;
    // Aborted and pending operations belong to ordinary overlapped I/O, so they must not count as
    // the loss of the device.
    for (DWORD error :
         {ERROR_OPERATION_ABORTED, ERROR_NOT_SUPPORTED, ERROR_INVALID_PARAMETER, ERROR_IO_PENDING})
        EXPECT_EQ(goneBy(error), Gone::No) << error;
    EXPECT_TRUE(meansNoModemLines(ERROR_NOT_SUPPORTED));
    EXPECT_FALSE(meansNoModemLines(ERROR_NOT_READY));
}

TEST(Win32Dcb, EveryMemberMapsOneToOne) {
    LineSettings s;
    s.BaudRate = 115200;
    s.fBinary = true;
    s.fParity = true;
    s.fOutxCtsFlow = true;
    s.fOutxDsrFlow = true;
    s.fDtrControl = DTR_CONTROL_HANDSHAKE;
    s.fDsrSensitivity = true;
    s.fTXContinueOnXoff = true;
    s.fOutX = true;
    s.fInX = true;
    s.fErrorChar = true;
    s.fNull = true;
    s.fRtsControl = RTS_CONTROL_TOGGLE;
    s.fAbortOnError = true;
    // The limits and the five characters below all differ, so two members swapped on the way would
    // show up in the comparison.
    s.XonLim = 1000;
    s.XoffLim = 100;
    s.ByteSize = 7;
    s.Parity = MARKPARITY;
    s.StopBits = TWOSTOPBITS;
    s.XonChar = 'a';
    s.XoffChar = 'b';
    s.ErrorChar = 'c';
    s.EofChar = 'd';
    s.EvtChar = 'e';
    const DCB dcb = toDcb(s, DCB{});
    EXPECT_EQ(dcb.DCBlength, sizeof(DCB));
    EXPECT_EQ(dcb.fDtrControl, DTR_CONTROL_HANDSHAKE);
    EXPECT_EQ(dcb.fRtsControl, RTS_CONTROL_TOGGLE);
    EXPECT_EQ(dcb.Parity, MARKPARITY);
    LineSettings back = fromDcb(dcb);
    // toDcb puts sizeof(DCB) here whatever the settings held, so the length is evened out before
    // the whole records are compared.
    back.DCBlength = s.DCBlength;
    EXPECT_EQ(back, s);
    // And the defaults, where every flag is clear.
    EXPECT_EQ(fromDcb(toDcb(LineSettings{}, DCB{})).fOutX, false);
}

TEST(Win32Dcb, MembersTheRecordLacksKeepTheirValue) {
    DCB dcb{};
    dcb.fDummy2 = 5;
    dcb.wReserved1 = 7;
    // The second argument is the base that toDcb writes over; what LineSettings has no member for
    // comes through from it.
    const DCB out = toDcb(LineSettings{}, dcb);
    EXPECT_EQ(out.fDummy2, 5u);
    EXPECT_EQ(out.wReserved1, 7u);
}

} // namespace
} // namespace serial::win32
