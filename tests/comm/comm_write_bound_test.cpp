// The bound on a write, judged on the toolkit's clock: a headless test moves that clock
// through a peer that keeps each byte waiting, and nothing real is waited for.
#include <comm/comm.h>
#include <serial/fake/fake_ports.h>
#include <toolkit/application.h>
#include <toolkit/headless/headless_platform.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

// A clock that a write moves on without dispatching anything, as a blocked GUI thread does.
struct StallingPlatform : toolkit::headless::HeadlessPlatform {
    std::int64_t stalled = 0;
    std::int64_t milliseconds() override { return now() + stalled; }
};

// A device whose peer takes each write `delayMs` after it is made: within its timeout the
// write succeeds, past it the write times out.
class SlowDevice : public serial::SerialDevice {
public:
    SlowDevice(std::unique_ptr<serial::SerialDevice> inner, StallingPlatform& clock,
               const unsigned& delayMs)
        : inner_(std::move(inner)), clock_(clock), delayMs_(delayMs) {}

    bool write(const unsigned char* data, std::uint32_t count, std::uint32_t& written) override {
        clock_.stalled += std::min(delayMs_, timeoutMs_);
        if (delayMs_ > timeoutMs_) {
            written = 0;
            return false;
        }
        return inner_->write(data, count, written);
    }
    void setWriteTimeout(std::uint32_t milliseconds) override { timeoutMs_ = milliseconds; }

    bool setupQueues(std::uint32_t in, std::uint32_t out) override {
        return inner_->setupQueues(in, out);
    }
    bool purge(std::uint32_t flags) override { return inner_->purge(flags); }
    bool getState(serial::LineSettings& s) override { return inner_->getState(s); }
    bool setState(const serial::LineSettings& s) override { return inner_->setState(s); }
    bool clearError(std::uint32_t& errors, serial::CommStatus& status) override {
        return inner_->clearError(errors, status);
    }
    bool modemStatus(std::uint32_t& bits) override { return inner_->modemStatus(bits); }
    bool escape(std::uint32_t function) override { return inner_->escape(function); }
    bool read(unsigned char* buffer, std::uint32_t count, std::uint32_t& delivered) override {
        return inner_->read(buffer, count, delivered);
    }
    serial::Gone gone() override { return inner_->gone(); }
    bool close() override { return inner_->close(); }

private:
    std::unique_ptr<serial::SerialDevice> inner_;
    StallingPlatform& clock_;
    const unsigned& delayMs_; // the ports', so a test can change it
    unsigned timeoutMs_ = 100;
};

struct SlowPorts : serial::SerialPorts {
    SlowPorts(StallingPlatform& clock, unsigned delayMs) : clock(clock), delayMs(delayMs) {}
    std::unique_ptr<serial::SerialDevice> open(const std::string& name,
                                               serial::OpenFailure& failure) override {
        auto device = fake.open(name, failure);
        return device ? std::make_unique<SlowDevice>(std::move(device), clock, delayMs) : nullptr;
    }
    std::vector<serial::PortDescription> list() override { return fake.list(); }

    serial::fake::FakePorts fake;
    StallingPlatform& clock;
    unsigned delayMs;
};

TEST(CommWriteBound, APeerTakingEachByteSlowlyHoldsTheGuiThreadNoLongerThanAFrame) {
    StallingPlatform platform;
    SlowPorts ports{platform, 30};
    toolkit::Application app{platform};
    auto* comm = app.Create<comm::TComm>(ports);
    comm->SetPortOpen(true);
    ASSERT_TRUE(comm->PortOpen());

    // Each byte takes longer than a frame: none goes, and the call returns within one.
    std::int64_t before = app.Milliseconds();
    EXPECT_FALSE(comm->OutputByte(toolkit::ByteArray(18, 'x')));
    EXPECT_LE(app.Milliseconds() - before, comm::TComm::MaxWriteBlockMs);
    EXPECT_TRUE(ports.fake.port("COM1").written.empty());

    // 4 ms a byte: a frame's worth goes with each call and each poll, the rest waits its turn,
    // in order, and no turn holds the thread longer than a frame.
    ports.delayMs = 4;
    before = app.Milliseconds();
    EXPECT_FALSE(comm->OutputByte(toolkit::ByteArray(18, 'y')));
    EXPECT_LE(app.Milliseconds() - before, comm::TComm::MaxWriteBlockMs);
    for (int poll = 0; poll < 10; ++poll) {
        before = app.Milliseconds();
        platform.advance(10);
        EXPECT_LE(app.Milliseconds() - before - 10, comm::TComm::MaxWriteBlockMs);
    }
    EXPECT_EQ(ports.fake.port("COM1").writtenText(), std::string(18, 'x') + std::string(18, 'y'));
    comm->SetPortOpen(false);
}

} // namespace
