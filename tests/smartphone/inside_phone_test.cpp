/*
 * Drives the phone inside deskcar through the same SerialDevice calls as a real port, then checks
 * the ports wrapper that lists and opens it beside another backend. Commands go in through send,
 * keys are pressed on the phone object directly, and readAll drains what the phone wrote back for
 * comparison. Key reports need an open line and an accepted +CMER first, so tests that expect them
 * open, send, then press. For the wrapper, FakePorts stands as the other backend and its recorded
 * calls show which names were passed on.
 */
#include "line_reading.h"

#include <serial/fake/fake_ports.h>

#include <gtest/gtest.h>
#include <smartphone/inside_phone.h>
#include <smartphone/smartphone_ports.h>

#include <string>

using phone_tool::PhoneKey;
using serial::Description;
using smartphone::InsidePhone;
using smartphone::SmartphonePorts;

namespace {

using smartphone_test::readAll;

// A refused or partial write fails the test here, so a wrong reply further on is not mistaken for
// a lost command.
std::string send(serial::SerialDevice& line, const std::string& bytes) {
    std::uint32_t written = 0;
    EXPECT_TRUE(line.write(reinterpret_cast<const unsigned char*>(bytes.data()),
                           static_cast<std::uint32_t>(bytes.size()), written));
    EXPECT_EQ(written, bytes.size());
    return bytes;
}

// The handshake's three lines, answered as the virtual phone answers them, and keys reported
// only once reporting is on and only while deskcar holds the line.
TEST(InsidePhone, AnswersTheHandshakeAndReportsKeysOnlyWhileAsked) {
    InsidePhone phone;
    phone.setPortName("COM9");
    int changes = 0;
    phone.changed = [&] { ++changes; };
    // Pressed while nobody holds the line: a report kept from this press would show up in front of
    // the first handshake reply below.
    phone.press(PhoneKey::Digit1);
    std::unique_ptr<serial::SerialDevice> line = phone.open();
    ASSERT_TRUE(line);
    EXPECT_FALSE(phone.open()) << "held exclusively";
    std::uint32_t bits = 0;
    ASSERT_TRUE(line->modemStatus(bits));
    EXPECT_EQ(bits, serial::ModemCtsOn | serial::ModemDsrOn);

    // Each reply is the command echoed with its own \r, then \r\nOK\r\n, which is why \r\r\n
    // appears where the two meet.
    const struct {
        std::string command;
        std::string reply;
    } steps[] = {
        {"AT*EAM=\"Ruvelta\"\r", "AT*EAM=\"Ruvelta\"\r\r\nOK\r\n"},
        {"AT*EAID=1,2,\"Bluetooth Car Speed=3\",100\r",
         "AT*EAID=1,2,\"Bluetooth Car Speed=3\",100\r\r\nOK\r\n"},
    };
    for (const auto& step : steps) {
        send(*line, step.command);
        EXPECT_EQ(readAll(*line), step.reply);
    }
    phone.press(PhoneKey::Digit2);
    EXPECT_EQ(readAll(*line), "") << "no reports before +CMER";
    send(*line, "AT+CMER=3,2,0,0,0\r");
    // Drains the echo and the OK, so that the queue count below covers key reports alone.
    readAll(*line);

    const auto screen = phone.screen();
    EXPECT_EQ(screen.port, "COM9");
    EXPECT_TRUE(screen.connected);
    EXPECT_EQ(screen.menu, "Ruvelta");
    EXPECT_EQ(screen.dialog, "Bluetooth Car Speed=3");
    EXPECT_TRUE(screen.reporting);
    // A lower bound, so additional notifications do not fail the test.
    EXPECT_GE(changes, 4);

    phone.press(PhoneKey::Digit1);
    phone.release(PhoneKey::Digit1);
    serial::CommStatus status;
    std::uint32_t errors = 0;
    ASSERT_TRUE(line->clearError(errors, status));
    // Press and release reports differ only in the last digit, so both are 14 bytes and the queue
    // must hold 28.
    EXPECT_EQ(status.cbInQue, 2 * std::string("\r\n+CKEV: 1,1\r\n").size());
    EXPECT_EQ(readAll(*line), "\r\n+CKEV: 1,1\r\n\r\n+CKEV: 1,0\r\n");

    // A port closed with a half-sent command and unread reports: the next holder sees neither.
    send(*line, "AT+CM");
    // Reporting is still on, so this leaves an unread report in the queue when the line closes.
    phone.press(PhoneKey::Digit4);
    line->close();
    EXPECT_FALSE(phone.screen().connected);
    phone.press(PhoneKey::Digit3);
    line = phone.open();
    EXPECT_EQ(readAll(*line), "");
    // Joined to a kept "AT+CM" this would be a valid +CMER and answer OK; ERROR proves the half
    // command was dropped at close.
    send(*line, "ER=3,2,0,0,0\r");
    EXPECT_EQ(readAll(*line), "ER=3,2,0,0,0\r\r\nERROR\r\n");
}

TEST(InsidePhone, ADeviceThatOutlivesThePhoneReadsAsHungUp) {
    auto phone = std::make_unique<InsidePhone>();
    std::unique_ptr<serial::SerialDevice> line = phone->open();
    // The line is still owned here, so its calls below have to work without the phone object.
    phone.reset();
    std::uint32_t bits = 0;
    EXPECT_FALSE(line->modemStatus(bits));
    EXPECT_EQ(line->gone(), serial::Gone::HungUp);
}

TEST(InsidePhone, WhatDeskcarLeavesUnreadIsBounded) {
    InsidePhone phone;
    std::unique_ptr<serial::SerialDevice> line = phone.open();
    send(*line, "AT+CMER=3,2,0,0,0\r");
    // Every report is longer than one byte, so this many presses overflow the limit; the unread
    // answer to +CMER counts towards it too.
    for (std::size_t i = 0; i < InsidePhone::maxUnread; ++i)
        phone.press(PhoneKey::Digit1);
    EXPECT_EQ(readAll(*line).size(), InsidePhone::maxUnread);
}

struct PortsCase {
    std::vector<int> taken; // port numbers the other backend describes
    std::string entry;      // where the inside phone is listed
};

TEST(SmartphonePorts, TheEntryTakesCom9OrElseTheHighestFreeName) {
    // With COM9 taken the search runs down from COM15: 9, 15 and 14 taken gives COM13, and all
    // fifteen taken gives no entry.
    const PortsCase cases[] = {
        {{}, "COM9"},
        {{1, 2, 3}, "COM9"},
        {{9}, "COM15"},
        {{9, 15, 14}, "COM13"},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, ""},
    };
    for (const PortsCase& c : cases) {
        serial::fake::FakePorts others;
        for (int number : c.taken)
            others.port("COM" + std::to_string(number)).description = {Description::Kind::Device,
                                                                       "/dev/x"};
        InsidePhone phone;
        SmartphonePorts ports(others, phone);
        int entries = 0;
        for (const serial::PortDescription& port : ports.list()) {
            if (port.description.kind == Description::Kind::Smartphone) {
                ++entries;
                EXPECT_EQ(port.name, c.entry);
            }
        }
        EXPECT_EQ(entries, c.entry.empty() ? 0 : 1);
        EXPECT_EQ(ports.phoneName(), c.entry);
        // The chosen name must also reach the phone, whose screen shows it.
        if (!c.entry.empty()) {
            EXPECT_EQ(phone.screen().port, c.entry);
        }
    }
}

TEST(SmartphonePorts, TheEntryOpensTheInsidePhoneOnceAndOtherNamesTheOtherBackend) {
    serial::fake::FakePorts others;
    InsidePhone phone;
    SmartphonePorts ports(others, phone);
    serial::OpenFailure failure;
    // Opened before any listing (a pick from the keyboard on a list never dropped down).
    std::unique_ptr<serial::SerialDevice> line = ports.open("COM9", failure);
    ASSERT_TRUE(line);
    EXPECT_TRUE(phone.connected());
    // Nothing recorded by the other backend shows that COM9 was answered by the phone.
    EXPECT_TRUE(others.callsOf(serial::fake::Op::Open).empty());
    EXPECT_FALSE(ports.open("COM9", failure));
    EXPECT_EQ(failure.kind, serial::OpenFailure::Kind::Busy);
    EXPECT_TRUE(ports.open("COM3", failure));
    // Only COM3 was passed on; neither the successful nor the refused COM9 attempt reached the
    // other backend.
    EXPECT_EQ(others.callsOf(serial::fake::Op::Open).size(), 1u);
}

} // namespace
