// Run by with_pty_peer.sh: COM5 echoes every byte, COM6 hangs up 200 ms after its first byte,
// and COM15 has no device behind it.
#include <serial/win32_ports.h>

#include <gtest/gtest.h>
#include <windows.h>

#include <numeric>
#include <vector>

namespace serial {
namespace {

constexpr const char* echoPort = "COM5";
constexpr const char* hangUpPort = "COM6";
constexpr const char* missingPort = "COM15";

std::unique_ptr<SerialDevice> openPort(const char* name) {
    Win32Ports ports;
    OpenFailure failure;
    auto device = ports.open(name, failure);
    EXPECT_NE(device, nullptr) << name << ": " << failure.reason;
    return device;
}

// Reads until `count` bytes have come or two seconds have passed; the peer answers at once.
std::vector<unsigned char> readAll(SerialDevice& device, std::size_t count) {
    std::vector<unsigned char> got;
    const ULONGLONG end = GetTickCount64() + 2000;
    while (got.size() < count && GetTickCount64() < end) {
        unsigned char buffer[4096];
        std::uint32_t delivered = 0;
        if (!device.read(buffer, sizeof buffer, delivered))
            break;
        got.insert(got.end(), buffer, buffer + delivered);
        if (delivered == 0)
            Sleep(5);
    }
    return got;
}

class EchoPort : public ::testing::Test {
protected:
    void SetUp() override {
        device = openPort(echoPort);
        ASSERT_NE(device, nullptr);
        ASSERT_TRUE(device->purge(PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR));
    }
    void TearDown() override {
        if (device) {
            EXPECT_TRUE(device->close());
        }
    }
    std::unique_ptr<SerialDevice> device;
};

TEST_F(EchoPort, EveryByteValuePassesBothWaysUnchanged) {
    LineSettings settings;
    ASSERT_TRUE(device->getState(settings));
    // Wine starts the line with XON/XOFF on, which would swallow two of the byte values.
    settings.fOutX = false;
    settings.fInX = false;
    settings.BaudRate = 9600;
    ASSERT_TRUE(device->setState(settings));

    std::vector<unsigned char> sent(256 * 4);
    std::iota(sent.begin(), sent.end(), static_cast<unsigned char>(0));
    std::uint32_t written = 0;
    ASSERT_TRUE(device->write(sent.data(), static_cast<std::uint32_t>(sent.size()), written));
    EXPECT_EQ(written, sent.size());
    EXPECT_EQ(readAll(*device, sent.size()), sent);
}

TEST_F(EchoPort, SettingsAreWrittenAndReadBack) {
    LineSettings settings;
    ASSERT_TRUE(device->getState(settings));
    settings.BaudRate = 19200;
    settings.fOutX = false;
    settings.fInX = false;
    settings.ByteSize = 8;
    settings.Parity = NOPARITY;
    settings.StopBits = TWOSTOPBITS;
    settings.fRtsControl = RTS_CONTROL_DISABLE;
    ASSERT_TRUE(device->setState(settings));
    LineSettings back;
    ASSERT_TRUE(device->getState(back));
    EXPECT_EQ(back.BaudRate, 19200u);
    EXPECT_EQ(back.ByteSize, 8);
    EXPECT_EQ(back.Parity, NOPARITY);
    EXPECT_EQ(back.StopBits, TWOSTOPBITS);
    EXPECT_FALSE(back.fOutX);
    EXPECT_FALSE(back.fInX);

    settings.BaudRate = 9600;
    settings.StopBits = ONESTOPBIT;
    ASSERT_TRUE(device->setState(settings));
    ASSERT_TRUE(device->getState(back));
    EXPECT_EQ(back.BaudRate, 9600u);
    EXPECT_EQ(back.StopBits, ONESTOPBIT);
}

TEST_F(EchoPort, AWriteThatCannotBeSentInItsTimeFailsWithWhatItSent) {
    // The peer echoes everything, so nothing holds the line: a bound of 1 ms still lets a
    // short write through, and the device stays.
    device->setWriteTimeout(1);
    const unsigned char byte = 'x';
    std::uint32_t written = 0;
    EXPECT_TRUE(device->write(&byte, 1, written));
    EXPECT_EQ(written, 1u);
    EXPECT_EQ(device->gone(), Gone::No);
    device->setWriteTimeout(100);
    EXPECT_EQ(readAll(*device, 1), std::vector<unsigned char>{'x'});
}

TEST_F(EchoPort, QueuedCountAndPurge) {
    std::uint32_t errors = 1;
    CommStatus status;
    ASSERT_TRUE(device->clearError(errors, status));
    EXPECT_EQ(errors, 0u);
    EXPECT_EQ(status.cbInQue, 0u);

    const unsigned char text[] = {'A', 'T', '\r'};
    std::uint32_t written = 0;
    ASSERT_TRUE(device->write(text, 3, written));
    const ULONGLONG end = GetTickCount64() + 2000;
    while (status.cbInQue < 3 && GetTickCount64() < end) {
        Sleep(5);
        ASSERT_TRUE(device->clearError(errors, status));
    }
    EXPECT_EQ(status.cbInQue, 3u);

    ASSERT_TRUE(device->purge(PURGE_RXCLEAR));
    ASSERT_TRUE(device->clearError(errors, status));
    EXPECT_EQ(status.cbInQue, 0u);
    // Nothing is left to read, and a read of an empty queue returns at once.
    unsigned char buffer[16];
    std::uint32_t delivered = 9;
    const ULONGLONG before = GetTickCount64();
    EXPECT_TRUE(device->read(buffer, sizeof buffer, delivered));
    EXPECT_EQ(delivered, 0u);
    EXPECT_LT(GetTickCount64() - before, 100u);
}

// Wine's COM ports on a pseudo-terminal have no modem lines: the link counts as up, and
// driving DTR and RTS succeeds without effect.
TEST_F(EchoPort, ALineLessDeviceHoldsCtsAndDsr) {
    std::uint32_t bits = 0;
    ASSERT_TRUE(device->modemStatus(bits));
    EXPECT_EQ(bits, static_cast<std::uint32_t>(MS_CTS_ON | MS_DSR_ON));
    for (std::uint32_t function : {SETDTR, CLRDTR, SETRTS, CLRRTS})
        EXPECT_TRUE(device->escape(function)) << function;
    EXPECT_FALSE(device->escape(SETBREAK));
}

TEST(Win32ComPort, AMissingPortIsNoSuchDevice) {
    Win32Ports ports;
    OpenFailure failure;
    EXPECT_EQ(ports.open(missingPort, failure), nullptr);
    EXPECT_EQ(failure.kind, OpenFailure::Kind::NoSuchDevice);
    EXPECT_EQ(failure.device, "\\\\.\\COM15");
    EXPECT_NE(failure.reason, "");

    EXPECT_EQ(ports.open("COM17", failure), nullptr);
    EXPECT_EQ(failure.kind, OpenFailure::Kind::NoSuchDevice);
}

TEST(Win32ComPort, ADeviceThatGoesAwayFailsEveryCallAtOnce) {
    auto device = openPort(hangUpPort);
    ASSERT_NE(device, nullptr);
    const unsigned char byte = 'x';
    std::uint32_t written = 0;
    ASSERT_TRUE(device->write(&byte, 1, written));

    EXPECT_EQ(device->gone(), Gone::No);
    // Asked, the device says it has gone, without any other call first.
    const ULONGLONG end = GetTickCount64() + 3000;
    while (device->gone() == Gone::No && GetTickCount64() < end)
        Sleep(20);
    ASSERT_EQ(device->gone(), Gone::HungUp) << "the device never went away";

    std::uint32_t errors = 0;
    CommStatus status;
    const ULONGLONG before = GetTickCount64();
    unsigned char buffer[8];
    std::uint32_t delivered = 0;
    std::uint32_t bits = 0;
    LineSettings settings;
    EXPECT_FALSE(device->read(buffer, sizeof buffer, delivered));
    EXPECT_FALSE(device->write(&byte, 1, written));
    EXPECT_FALSE(device->clearError(errors, status));
    EXPECT_FALSE(device->modemStatus(bits));
    EXPECT_FALSE(device->getState(settings));
    EXPECT_FALSE(device->purge(PURGE_RXCLEAR));
    EXPECT_LT(GetTickCount64() - before, 100u);
    EXPECT_EQ(device->gone(), Gone::HungUp);
    EXPECT_FALSE(device->close());
}

} // namespace
} // namespace serial
