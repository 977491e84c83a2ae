#include "port_holders.h"

#include <gtest/gtest.h>

namespace serial::detail {
namespace {

using Kind = OpenFailure::Kind;

TEST(PortHolders, OnlyTerminalsThatCanBeSerialLinesArePorts) {
    const struct {
        unsigned major;
        unsigned minor;
        bool port;
    } cases[] = {
        {4, 0, false},   {4, 1, false},  {4, 63, false}, // virtual consoles
        {4, 64, true},   {4, 95, true},                  // /dev/ttyS*
        {5, 0, false},   {5, 1, false},  {5, 2, false},  // /dev/tty, console, ptmx
        {136, 0, true},  {136, 9, true},                 // pty terminal sides
        {128, 0, false}, {2, 0, false},                  // pty controlling sides
        {166, 0, true},  {188, 0, true}, {216, 0, true}, // ttyACM, ttyUSB, rfcomm
    };
    for (const auto& c : cases)
        EXPECT_EQ(whyNotASerialLine(c.major, c.minor).empty(), c.port) << c.major << ":" << c.minor;
}

// What pseudo-terminals on real ptys cannot show: devices with no other end, holds that
// deskcar cannot see, and a lock, which never outlives its holder.
TEST(PortHolders, AHoldIsLeftBehindOnlyWhenNobodyCanBeHoldingIt) {
    const Process modemManager{812, "ModemManager"};
    const Process systemd{1, "systemd"};
    const std::string device = "/dev/ttyACM0";
    const struct {
        const char* what;
        bool pseudoTerminal;
        HeldBy how;
        bool canClear;
        Holders found;
        bool clear;
        Kind kind;
        std::string adviceStart;
    } cases[] = {
        {"root sees that nobody holds it",
         false,
         HeldBy::ExclusiveMode,
         true,
         {},
         true,
         Kind::Busy,
         ""},
        {"a lock always has a holder",
         false,
         HeldBy::Lock,
         true,
         {},
         false,
         Kind::Busy,
         "deskcar cannot see which program holds it, as it runs as another user; sudo fuser -v "
         "/dev/ttyACM0 names it."},
        {"everyone seen, but the port is not deskcar's to clear",
         false,
         HeldBy::ExclusiveMode,
         false,
         {},
         false,
         Kind::Other,
         "Unplugging the device and plugging it in again clears the lock."},
        {"a system service may hold it unseen", false, HeldBy::ExclusiveMode, true,
         Holders{{}, {systemd, modemManager}, {}}, false, Kind::Busy,
         "ModemManager (pid 812) is running and may hold it; deskcar cannot see which ports a "
         "system service has open. ModemManager claims"},
        {"someone unseen may hold it", false, HeldBy::ExclusiveMode, true,
         Holders{{}, {systemd}, {}}, false, Kind::Busy, "deskcar cannot see which program"},
        {"holders are named, all of them", false, HeldBy::ExclusiveMode, true,
         Holders{{systemd, {900, "minicom"}, {901, "cu"}}, {}, {}}, false, Kind::Busy,
         "systemd (pid 1), minicom (pid 900) and cu (pid 901) hold it."},
    };
    for (const auto& c : cases) {
        const Judgement judgement = judgeHold(device, c.pseudoTerminal, c.how, c.canClear, c.found);
        EXPECT_EQ(judgement.clear, c.clear) << c.what;
        if (c.clear)
            continue;
        EXPECT_EQ(judgement.kind, c.kind) << c.what;
        EXPECT_EQ(judgement.advice.substr(0, c.adviceStart.size()), c.adviceStart) << c.what;
    }
}

} // namespace
} // namespace serial::detail
