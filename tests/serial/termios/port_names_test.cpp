#include "test_environment.h"

#include <serial/port_map.h>
#include <serial/port_names.h>
#include <serial/termios_ports.h>

#include <gtest/gtest.h>
#include <sys/stat.h>

using serial::assignPortNames;
using serial::PortDescription;
using serial::PortTarget;
namespace fs = std::filesystem;

namespace {

// The descriptions of COM1 to COM15, `described` filled in and the rest empty.
std::vector<PortDescription> listing(const std::map<int, std::string>& described) {
    std::vector<PortDescription> ports;
    for (int n = 1; n <= 15; ++n) {
        const auto d = described.find(n);
        ports.push_back({"COM" + std::to_string(n), d != described.end() ? d->second : ""});
    }
    return ports;
}

const PortTarget acm0{"/dev/ttyACM0", "Nokia 6310i (USB)"};
const PortTarget usb0{"/dev/ttyUSB0", "FTDI FT232R USB UART (USB)"};
const PortTarget rfcomm0{"/dev/rfcomm0", "Bluetooth serial port /dev/rfcomm0"};

TEST(PortNames, FoundDevicesTakeTheFirstFreeNamesInOrder) {
    const auto names = assignPortNames({}, {acm0, usb0, rfcomm0});
    EXPECT_EQ(names.listing,
              listing({{1, acm0.description}, {2, usb0.description}, {3, rfcomm0.description}}));
    EXPECT_EQ(names.found,
              (std::map<std::string, std::string>{
                  {"COM1", "/dev/ttyACM0"}, {"COM2", "/dev/ttyUSB0"}, {"COM3", "/dev/rfcomm0"}}));
}

// The map and the serial ports keep their names; a device a name already leads to is not
// named twice, and takes its description to the name that leads to it.
TEST(PortNames, TakenNamesWinAndAreNotNamedTwice) {
    const std::map<int, PortTarget> taken{
        {1, {"/dev/ttyS0", "Serial port /dev/ttyS0"}},
        {2, {"/dev/pts/4", "Virtual phone /dev/pts/4"}},
        {4, {"/dev/rfcomm0", ""}},
        {5, {"", "/dev/rfcomm1, not present"}},
    };
    const auto names = assignPortNames(taken, {acm0, rfcomm0, usb0});
    EXPECT_EQ(names.listing, listing({{1, "Serial port /dev/ttyS0"},
                                      {2, "Virtual phone /dev/pts/4"},
                                      {3, acm0.description},
                                      {4, rfcomm0.description},
                                      {5, "/dev/rfcomm1, not present"},
                                      {6, usb0.description}}));
    EXPECT_EQ(names.found, (std::map<std::string, std::string>{{"COM3", "/dev/ttyACM0"},
                                                               {"COM6", "/dev/ttyUSB0"}}));
}

TEST(PortNames, DevicesBeyondTheLastFreeNameAreLeftOut) {
    std::map<int, PortTarget> taken;
    for (int n = 1; n <= 14; ++n)
        taken[n] = {"/dev/pts/" + std::to_string(n), "Virtual phone"};
    const auto names = assignPortNames(taken, {acm0, usb0});
    ASSERT_EQ(names.listing.size(), 15u);
    EXPECT_EQ(names.listing.back(), (PortDescription{"COM15", acm0.description}));
    EXPECT_EQ(names.found, (std::map<std::string, std::string>{{"COM15", "/dev/ttyACM0"}}));
}

// The real backend, on the names the test maps; what the machine itself has is not looked at.
struct TermiosListing : serial_test::PrivatePortMap {
    serial::TermiosPorts ports;

    std::string describe(const std::string& name) {
        for (const PortDescription& port : ports.list())
            if (port.name == name)
                return port.description;
        return "(not listed)";
    }
};

TEST_F(TermiosListing, MappedAndPublishedNamesSayWhereTheyLead) {
    fs::create_symlink("/dev/null", runtimePorts / "COM14");
    fs::create_symlink(root.path() / "gone", configPorts / "COM15");
    EXPECT_EQ(describe("COM14"), "Virtual phone /dev/null");
    EXPECT_EQ(describe("COM15"), (root.path() / "gone").string() + ", not present");
    fs::remove(runtimePorts / "COM14");
    fs::create_symlink("/dev/null", configPorts / "COM14");
    EXPECT_EQ(describe("COM14"), "/dev/null");
}

TEST_F(TermiosListing, AnOpenThatFailsSaysWhichDirectoryWasPassedOver) {
    fs::create_symlink(root.path() / "gone", configPorts / "COM16");
    chmod(configPorts.c_str(), 0777);
    serial::OpenFailure failure;
    EXPECT_EQ(ports.open("COM16", failure), nullptr);
    EXPECT_EQ(failure.device, "/dev/ttyS15");
    ASSERT_EQ(failure.passedOver.size(), 1u);
    EXPECT_EQ(failure.passedOver[0].rfind(configPorts.string() + " is skipped: group or others", 0),
              0u)
        << failure.passedOver[0];
}

} // namespace
