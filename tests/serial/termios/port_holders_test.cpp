/*
 * Checks the decisions behind the message a user gets when a port is already held, using tables of
 * plain values instead of real processes and devices. One part picks the name to show for a
 * process, another tells from a device's numbers whether a terminal can be a serial line at all.
 * The last weighs who was found holding a port and who could not be looked into, and says whether
 * the hold may be cleared or which failure and advice to give. Every row is independent, so a new
 * case needs only a new row.
 */
#include "port_holders.h"

#include <gtest/gtest.h>

namespace serial::detail {
namespace {

using Kind = OpenFailure::Kind;

TEST(PortHolders, AProgramIsNamedAsItsUserStartedIt) {
    // The last part of the first argument is the name wanted only when the kernel's name still
    // matches the executable, cut to 15 bytes: "a-very-long-pro" matches "a-very-long-program", so
    // "other" is taken. With "holder" against "serial_tests" the process renamed itself, and the
    // kernel's name wins. It also wins when the executable is unknown or the argument is empty or
    // no plain command, such as "-bash".
    const struct {
        const char* kernel;
        const char* executable;
        const char* first;
        const char* named;
    } cases[] = {
        // deskcar's launcher became the program: the user started "deskcar".
        {"deskcar-program", "deskcar-program", "/usr/games/deskcar", "deskcar"},
        {"deskcar-program", "deskcar-program", "build/release/app/deskcar", "deskcar"},
        {"minicom", "minicom", "/usr/bin/minicom", "minicom"},
        {"ModemManager", "ModemManager", "ModemManager", "ModemManager"},
        // The kernel's name is cut to 15 bytes.
        {"a-very-long-pro", "a-very-long-program", "other", "other"},
        // Names the process gave itself, or arguments that name no command.
        {"holder", "serial_tests", "serial_tests", "holder"},
        {"sshd", "sshd", "sshd: user@pts/0", "sshd"},
        {"bash", "bash", "-bash", "bash"},
        // Another user's process: its executable cannot be seen.
        {"screen", "", "SCREEN", "screen"},
        {"cat", "cat", "", "cat"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(programName(c.kernel, c.executable, c.first), c.named) << c.kernel;
}

TEST(PortHolders, OnlyTerminalsThatCanBeSerialLinesArePorts) {
    constexpr Terminal port = Terminal::MaybeSerialLine;
    constexpr Terminal console = Terminal::VirtualConsole;
    constexpr Terminal system = Terminal::SystemTerminal;
    constexpr Terminal controlling = Terminal::PseudoTerminalControllingSide;
    // The major number alone does not settle it: under major 4, minor 63 is still a virtual
    // console and 64 is the first serial line.
    const struct {
        unsigned major;
        unsigned minor;
        Terminal kind;
    } cases[] = {
        {4, 0, console},       {4, 1, console},     {4, 63, console}, // virtual consoles
        {4, 64, port},         {4, 95, port},                         // /dev/ttyS*
        {5, 0, system},        {5, 1, system},      {5, 2, system},   // /dev/tty, console, ptmx
        {136, 0, port},        {136, 9, port},                        // pty terminal sides
        {128, 0, controlling}, {2, 0, controlling},                   // pty controlling sides
        {166, 0, port},        {188, 0, port},      {216, 0, port},   // ttyACM, ttyUSB, rfcomm
    };
    for (const auto& c : cases)
        EXPECT_EQ(terminalKind(c.major, c.minor), c.kind) << c.major << ":" << c.minor;
}

// What pseudo-terminals on real ptys cannot show: devices with no other end, holds that
// deskcar cannot see, and a lock, which never outlives its holder.
TEST(PortHolders, AHoldIsLeftBehindOnlyWhenNobodyCanBeHoldingIt) {
    // Both stand in some rows as known holders and in others as processes that could not be looked
    // into, and the verdict differs accordingly.
    const Process modemManager{812, "ModemManager"};
    const Process systemd{1, "systemd"};
    const std::string device = "/dev/ttyACM0";
    const Process phonePeer{4242, "phone-peer"};
    // The three lists in Holders are the processes known to hold the port, those whose open files
    // could not be seen, and those at a pseudo-terminal's other end. The first two rows differ
    // only in how the port is held, and that alone turns a hold that may be cleared into one that
    // may not. Known holders rule out clearing even where deskcar would be able to, and among
    // unseen processes ModemManager is named in the advice while systemd is not.
    const struct {
        const char* what;
        bool pseudoTerminal;
        HeldBy how;
        bool canClear;
        Holders found;
        bool clear;
        Kind kind;
        Advice advice;
    } cases[] = {
        {"root sees that nobody holds it",
         false,
         HeldBy::ExclusiveMode,
         true,
         {},
         true,
         Kind::Busy,
         {}},
        {"a lock always has a holder",
         false,
         HeldBy::Lock,
         true,
         {},
         false,
         Kind::Busy,
         {Advice::Kind::AskFuser, device}},
        {"everyone seen, but the port is not deskcar's to clear",
         false,
         HeldBy::ExclusiveMode,
         false,
         {},
         false,
         Kind::LeftLocked,
         {Advice::Kind::UnplugDevice}},
        {"a pseudo-terminal's other end holds it",
         true,
         HeldBy::ExclusiveMode,
         false,
         Holders{{}, {}, {phonePeer}},
         false,
         Kind::LeftLocked,
         {Advice::Kind::RestartOtherEnd, {}, {phonePeer}}},
        {"a pseudo-terminal whose other end is out of sight",
         true,
         HeldBy::ExclusiveMode,
         false,
         Holders{{}, {systemd}, {}},
         false,
         Kind::LeftLocked,
         {Advice::Kind::RestartPseudoTerminalMaker, device}},
        {"a system service may hold it unseen",
         false,
         HeldBy::ExclusiveMode,
         true,
         Holders{{}, {systemd, modemManager}, {}},
         false,
         Kind::Busy,
         {Advice::Kind::ModemManagerMayHold, {}, {modemManager}, true}},
        {"someone unseen may hold it",
         false,
         HeldBy::ExclusiveMode,
         true,
         Holders{{}, {systemd}, {}},
         false,
         Kind::Busy,
         {Advice::Kind::AskFuser, device}},
        {"holders are named, all of them",
         false,
         HeldBy::ExclusiveMode,
         true,
         Holders{{systemd, {900, "minicom"}, {901, "cu"}}, {}, {}},
         false,
         Kind::Busy,
         {Advice::Kind::HeldBy, {}, {systemd, {900, "minicom"}, {901, "cu"}}, false}},
        {"ModemManager among the holders",
         false,
         HeldBy::Lock,
         false,
         Holders{{modemManager, {900, ""}}, {}, {}},
         false,
         Kind::Busy,
         {Advice::Kind::HeldBy, {}, {modemManager, {900, ""}}, true}},
    };
    for (const auto& c : cases) {
        const Judgement judgement = judgeHold(device, c.pseudoTerminal, c.how, c.canClear, c.found);
        EXPECT_EQ(judgement.clear, c.clear) << c.what;
        // A hold that may be cleared is no failure to report, so the kind and advice in such a row
        // are only fillers and are not compared.
        if (c.clear)
            continue;
        EXPECT_EQ(judgement.kind, c.kind) << c.what;
        EXPECT_EQ(judgement.advice, c.advice) << c.what;
    }
}

} // namespace
} // namespace serial::detail
