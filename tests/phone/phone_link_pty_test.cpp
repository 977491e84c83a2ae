// The link over a real pseudo-terminal whose other side closes around the moment the first
// command falls due, on the virtual clock: the close is real, so whichever device call meets
// it first (the poll's status query, the read before the handshake step, or the write of the
// first command) meets a real hang-up.
#include "../serial/termios/test_environment.h"

#include <phone/phone_link.h>
#include <serial/port_map.h>
#include <serial/termios_ports.h>
#include <toolkit/application.h>
#include <toolkit/headless/headless_platform.h>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using phone::Loss;
using phone::SessionEvent;

TEST(PhoneLinkPty, AHangUpAsTheFirstCommandFallsDueIsAHangUp) {
    for (const std::int64_t at : {1990, 1995, 1999, 2000, 2010}) {
        SCOPED_TRACE("the other side closes " + std::to_string(at) + " ms after Go");
        serial_test::TemporaryDirectory runtime;
        serial_test::ScopedVariable runtimeVariable{"XDG_RUNTIME_DIR", runtime.path().string()};
        const int master = serial_test::publishPty(serial::runtimePortsDirectory(true) / "COM1");
        ASSERT_GE(master, 0);

        serial::TermiosPorts ports;
        toolkit::headless::HeadlessPlatform platform;
        toolkit::Application app{platform};
        auto* comm = app.Create<comm::TComm>(ports);
        phone::TPhoneLink link{comm};
        std::vector<SessionEvent> events;
        link.OnSessionEvent = [&](const SessionEvent& event) {
            events.push_back(event);
            if (event.kind == SessionEvent::Kind::Lost)
                comm->SetPortOpen(false);
        };
        link.TogglePort(0);
        ASSERT_TRUE(comm->PortOpen());
        // The handshake's own timer, as the main window's: its steps fall due with the polls.
        const std::int64_t start = platform.now();
        for (std::int64_t step = 500; step <= 3500; step += 500)
            platform.postAt(start + step, [&] { link.update(); });

        platform.advanceTo(start + at);
        ::close(master);
        platform.advanceTo(start + 3000);
        EXPECT_EQ(events, (std::vector<SessionEvent>{{SessionEvent::Kind::Lost, Loss::HungUp}}));
        EXPECT_FALSE(comm->PortOpen());
    }
}

} // namespace
