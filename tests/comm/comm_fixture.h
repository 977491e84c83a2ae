#pragma once

#include <comm/comm.h>
#include <serial/fake/fake_ports.h>
#include <toolkit/application.h>
#include <toolkit/headless/headless_platform.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace serial::fake {
inline void PrintTo(Op op, std::ostream* os) {
    *os << opName(op);
}
} // namespace serial::fake

// A component on the headless toolkit over fake ports; COM1 is the port it opens by default.
struct CommFixture : ::testing::Test {
    serial::fake::FakePorts ports; // outlives the component and its device
    toolkit::headless::HeadlessPlatform platform;
    toolkit::Application app{platform};
    comm::TComm* comm = app.Create<comm::TComm>(ports);
    serial::fake::FakePort& com1 = ports.port("COM1");

    // Opens COM1 and forgets the calls of the opening, so a test sees only its own.
    void openQuietly() {
        comm->SetPortOpen(true);
        ASSERT_TRUE(comm->PortOpen());
        ports.clearCalls();
    }

    std::vector<serial::fake::Op> ops() const {
        std::vector<serial::fake::Op> result;
        for (const auto& call : ports.calls())
            result.push_back(call.op);
        return result;
    }

    // What the component said it could not do (it shows no box of its own).
    std::vector<comm::Failure> failures() const { return failures_; }

    std::vector<comm::Failure> failures_;
    void SetUp() override {
        comm->OnFailure = [this](toolkit::Object*, comm::Failure f) { failures_.push_back(f); };
    }
};

inline const comm::Failure NotOpened = comm::Failure::NotOpen;
inline const comm::Failure AlreadyOpened = comm::Failure::AlreadyOpen;
