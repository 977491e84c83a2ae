// The component over a real pseudo-terminal whose other side has stopped reading: however long
// the peer stalls, a command holds the GUI thread no longer than a frame.
#include "../serial/termios/test_environment.h"

#include <comm/comm.h>
#include <phone/phone_link.h>
#include <serial/port_map.h>
#include <serial/termios_ports.h>
#include <toolkit/application.h>
#include <toolkit/headless/headless_platform.h>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

namespace {

using Clock = std::chrono::steady_clock;

TEST(CommStalledPeer, ASpeedCommandReturnsWithinItsBound) {
    serial_test::TemporaryDirectory runtime;
    serial_test::ScopedVariable runtimeVariable{"XDG_RUNTIME_DIR", runtime.path().string()};
    const int master = serial_test::publishPty(serial::runtimePortsDirectory(true) / "COM1");
    ASSERT_GE(master, 0);

    serial::TermiosPorts ports;
    toolkit::headless::HeadlessPlatform platform;
    toolkit::Application app{platform};
    auto* comm = app.Create<comm::TComm>(ports);
    phone::TPhoneLink link{comm};
    link.TogglePort(0);
    ASSERT_TRUE(comm->PortOpen());

    // The peer reads nothing: fill the line until it takes no more. The kernel moves what is
    // written on to the peer's side a moment later, so on a busy machine a call may find no
    // room and a later one room again.
    const std::string command = "AT*EAID=1,2,\"Bluetooth Car Speed=1\",100";
    int sent = 0;
    while (link.SendCommand(command) && sent < 100000)
        ++sent;
    ASSERT_LT(sent, 100000) << "the line never filled";

    // The wall clock also counts the time a busy machine keeps this thread from running after
    // the wait, so the fastest of ten refused calls is held to the bound: a wait that is not
    // bounded, or is bounded too loosely, makes every one too slow. The slowest must still
    // return.
    const auto bound = std::chrono::milliseconds(comm::TComm::MaxWriteBlockMs);
    Clock::duration fastest = Clock::duration::max();
    Clock::duration slowest{};
    int refused = 0;
    for (int calls = 0; refused < 10 && calls < 1000; ++calls) {
        const auto start = Clock::now();
        const bool written = link.SendCommand(command);
        const Clock::duration took = Clock::now() - start;
        if (written)
            continue;
        ++refused;
        fastest = std::min(fastest, took);
        slowest = std::max(slowest, took);
    }
    ASSERT_EQ(refused, 10) << "the line kept taking commands";
    const auto ms = [](Clock::duration d) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
    };
    EXPECT_LE(fastest, bound + std::chrono::milliseconds(30)) << ms(fastest) << " ms";
    EXPECT_LT(slowest, std::chrono::seconds(10)) << ms(slowest) << " ms";
    // A full line is not a lost one; only refusals that last are.
    EXPECT_EQ(comm->linkLoss(), comm::LinkLoss::None);

    // The peer reads again: so does the line.
    char drain[4096];
    while (::read(master, drain, sizeof drain) > 0) {
    }
    EXPECT_TRUE(link.SendCommand(command));
    comm->SetPortOpen(false);
    ::close(master);
}

} // namespace
