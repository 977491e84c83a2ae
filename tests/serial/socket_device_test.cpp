// The device for a connected stream socket (a Bluetooth link BlueZ hands over), on a local
// socket pair: no D-Bus, no waiting.
#include "socket_device.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace serial {
namespace {

// A connected local socket pair stands in for the link: ends[0] is handed to the device under
// test, ends[1] stays a raw descriptor in phone. Each test plays the other side through phone,
// then checks what the device reports.
class SocketDeviceTest : public ::testing::Test {
protected:
    // If socketpair fails, the fatal assertion keeps the test body from running, and phone is
    // still -1, so TearDown closes nothing.
    void SetUp() override {
        int ends[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
        device = std::make_unique<SocketDevice>(ends[0]);
        phone = ends[1];
    }
    void TearDown() override {
        if (phone >= 0)
            ::close(phone);
    }
    void phoneSays(const std::string& text) {
        ASSERT_EQ(::write(phone, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    // Demands that clearError succeeds, so it fits only while the link is up or unread bytes
    // remain; after that the call fails.
    std::uint32_t queued() {
        std::uint32_t errors = 0;
        CommStatus status;
        EXPECT_TRUE(device->clearError(errors, status));
        EXPECT_EQ(errors, 0u);
        return status.cbInQue;
    }
    // Makes a single read of at most 64 bytes, so what a test sends must fit. With nothing queued
    // the read still succeeds, got is 0 and the result is an empty string.
    std::string readAll() {
        unsigned char buffer[64];
        std::uint32_t got = 0;
        EXPECT_TRUE(device->read(buffer, sizeof buffer, got));
        return {buffer, buffer + got};
    }

    std::unique_ptr<SocketDevice> device;
    int phone = -1;
};

TEST_F(SocketDeviceTest, IsALineLessDeviceWhoseSettingsAreKeptButChangeNothing) {
    std::uint32_t bits = 0;
    ASSERT_TRUE(device->modemStatus(bits));
    EXPECT_EQ(bits, MS_CTS_ON | MS_DSR_ON);
    EXPECT_TRUE(device->escape(CLRDTR));
    LineSettings odd;
    odd.BaudRate = 1200;
    odd.Parity = MARKPARITY;
    ASSERT_TRUE(device->setState(odd));
    LineSettings back;
    ASSERT_TRUE(device->getState(back));
    EXPECT_EQ(back, odd);
    EXPECT_EQ(device->gone(), Gone::No);
}

TEST_F(SocketDeviceTest, CarriesBytesBothWaysWithoutWaiting) {
    EXPECT_EQ(queued(), 0u);
    EXPECT_EQ(readAll(), "");
    phoneSays("+CKEV: 1,1\r\n");
    // Ten visible characters plus CR and LF make 12 bytes.
    EXPECT_EQ(queued(), 12u);
    EXPECT_EQ(readAll(), "+CKEV: 1,1\r\n");
    const std::string command = "AT+CMER=3,2,0,0,0\r";
    std::uint32_t written = 0;
    ASSERT_TRUE(device->write(reinterpret_cast<const unsigned char*>(command.data()),
                              static_cast<std::uint32_t>(command.size()), written));
    EXPECT_EQ(written, command.size());
    // Zero-filled and longer than the 18-byte command, so the bytes read are followed by a
    // terminator and can be compared as a string.
    char received[64] = {};
    EXPECT_EQ(::read(phone, received, sizeof received), static_cast<ssize_t>(command.size()));
    EXPECT_EQ(std::string(received), command);
}

TEST_F(SocketDeviceTest, PurgeDropsWhatHasArrived) {
    phoneSays("OK\r\n");
    ASSERT_TRUE(device->purge(PURGE_RXCLEAR | PURGE_TXCLEAR));
    EXPECT_EQ(queued(), 0u);
}

TEST_F(SocketDeviceTest, WhatThePhoneSentBeforeHangingUpIsReadThenTheLinkIsHungUp) {
    phoneSays("+CKEV: 4,0\r\n");
    ::close(phone);
    // TearDown would otherwise close the same descriptor number a second time.
    phone = -1;
    // The other end is already closed, but the 12 bytes still count as queued and the link does
    // not yet count as gone. The next read must come before the failing clearError: the hang-up
    // shows only once the queue is empty.
    EXPECT_EQ(queued(), 12u);
    EXPECT_EQ(device->gone(), Gone::No);
    EXPECT_EQ(readAll(), "+CKEV: 4,0\r\n");
    std::uint32_t errors = 0;
    CommStatus status;
    EXPECT_FALSE(device->clearError(errors, status));
    EXPECT_EQ(device->gone(), Gone::HungUp);
    std::uint32_t bits = 0;
    EXPECT_FALSE(device->modemStatus(bits));
    EXPECT_EQ(bits, 0u);
}

// Shutting the peer's receiving side makes a plain write fail with EPIPE and raise SIGPIPE, whose
// default action would kill the whole test program. phone itself stays open for TearDown to close.
TEST_F(SocketDeviceTest, AWriteToAPhoneThatHungUpFailsAsHungUpWithoutEndingTheProgram) {
    ::shutdown(phone, SHUT_RD);
    const unsigned char byte = 'A';
    std::uint32_t written = 0;
    EXPECT_FALSE(device->write(&byte, 1, written));
    EXPECT_EQ(device->gone(), Gone::HungUp);
    EXPECT_EQ(written, 0u);
}

TEST_F(SocketDeviceTest, AWriteThePhoneDoesNotReadGivesUpInsteadOfBlocking) {
    // No time to wait at all: a full queue ends the write at once.
    device->setWriteTimeout(0);
    // Up to 64 blocks of 65536 bytes, 4 MiB in all, go out unread, so the socket's buffer fills at
    // some point and the loop stops at the first write that fails.
    const std::string block(1 << 16, 'x');
    std::uint32_t written = 0;
    bool ok = true;
    for (int i = 0; i < 64 && ok; ++i)
        ok = device->write(reinterpret_cast<const unsigned char*>(block.data()),
                           static_cast<std::uint32_t>(block.size()), written);
    EXPECT_FALSE(ok);
    // written belongs to the failed call alone and may be a part of the block. A full queue is no
    // hang-up, so gone() stays No.
    EXPECT_LT(written, block.size());
    EXPECT_EQ(device->gone(), Gone::No);
}

TEST_F(SocketDeviceTest, AfterCloseEveryCallFails) {
    EXPECT_TRUE(device->close());
    std::uint32_t bits = 0;
    EXPECT_FALSE(device->modemStatus(bits));
    EXPECT_FALSE(device->close());
}

} // namespace
} // namespace serial
