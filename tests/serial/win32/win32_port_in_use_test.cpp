// Run by port_in_use.sh: COM7's pseudo-terminal is held in exclusive mode by another program;
// COM5, made the same way but free, echoes.
#include <serial/win32_ports.h>

#include <gtest/gtest.h>

namespace serial {
namespace {

TEST(Win32PortInUse, APortHeldByAnotherProgramIsBusy) {
    Win32Ports ports;
    OpenFailure failure;
    EXPECT_EQ(ports.open("COM7", failure), nullptr);
    EXPECT_EQ(failure.kind, OpenFailure::Kind::Busy) << failure.reason;
    EXPECT_EQ(failure.device, "\\\\.\\COM7");
    EXPECT_NE(failure.reason, "");
}

// So that the refusal above is the other program's hold, not this user's rights.
TEST(Win32PortInUse, AFreePortOfTheSameMakingOpens) {
    Win32Ports ports;
    OpenFailure failure;
    auto device = ports.open("COM5", failure);
    ASSERT_NE(device, nullptr) << failure.reason;
    EXPECT_TRUE(device->close());
}

} // namespace
} // namespace serial
