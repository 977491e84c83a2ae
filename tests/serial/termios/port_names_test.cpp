/*
 * Checks how COM names are given to devices and what the port listing says about them. The first
 * tests call assignPortNames with names already taken and devices found, and compare both results:
 * the full listing and the map of newly named devices. The later ones go through the real
 * TermiosPorts, with links in the fixture's private directories, and check the descriptions in its
 * list, the details of a failed open and the notice sent to a listener.
 */
#include "test_environment.h"

#include <serial/port_map.h>
#include <serial/port_names.h>
#include <serial/termios_ports.h>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>

using serial::assignPortNames;
using serial::Description;
using serial::PortDescription;
using serial::PortTarget;
using Kind = serial::Description::Kind;
namespace fs = std::filesystem;

namespace {

// The descriptions of COM1 to COM15, `described` filled in and the rest empty.
std::vector<PortDescription> listing(const std::map<int, Description>& described) {
    std::vector<PortDescription> ports;
    for (int n = 1; n <= 15; ++n) {
        // A number without a description still gets its entry, so COMn sits at index n-1 and
        // comparing whole listings also checks that the free names stay empty.
        const auto d = described.find(n);
        ports.push_back(
            {"COM" + std::to_string(n), d != described.end() ? d->second : Description{}});
    }
    return ports;
}

const PortTarget acm0{"/dev/ttyACM0", {Kind::UsbDevice, "/dev/ttyACM0", "Nokia 6310i"}};
const PortTarget usb0{"/dev/ttyUSB0", {Kind::UsbDevice, "/dev/ttyUSB0", "FTDI FT232R USB UART"}};
const PortTarget rfcomm0{"/dev/rfcomm0", {Kind::BluetoothSerialPort, "/dev/rfcomm0"}};

TEST(PortNames, FoundDevicesTakeTheFirstFreeNamesInOrder) {
    // Names follow the order of the argument, not the device paths: rfcomm0 would sort before
    // ttyACM0 but comes last and gets COM3.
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
    const Description serialPort{Kind::SerialPort, "/dev/ttyS0"};
    const Description virtualPhone{Kind::VirtualPhone, "/dev/pts/4"};
    const Description notPresent{Kind::NotPresent, "/dev/rfcomm1"};
    // Keyed by COM number. Entry 4 has a device but no description yet; entry 5 has a description
    // but no device, and still keeps its name from being given away.
    const std::map<int, PortTarget> taken{
        {1, {"/dev/ttyS0", serialPort}},
        {2, {"/dev/pts/4", virtualPhone}},
        {4, {"/dev/rfcomm0", {}}},
        {5, {"", notPresent}},
    };
    // acm0 passes 1 and 2 and takes COM3. rfcomm0 is already reached by COM4, so it only fills in
    // the description there. usb0 then passes 4 and 5 and takes COM6.
    const auto names = assignPortNames(taken, {acm0, rfcomm0, usb0});
    EXPECT_EQ(names.listing, listing({{1, serialPort},
                                      {2, virtualPhone},
                                      {3, acm0.description},
                                      {4, rfcomm0.description},
                                      {5, notPresent},
                                      {6, usb0.description}}));
    // Holds just the names given out here; COM4 is absent because it was taken before.
    EXPECT_EQ(names.found, (std::map<std::string, std::string>{{"COM3", "/dev/ttyACM0"},
                                                               {"COM6", "/dev/ttyUSB0"}}));
}

TEST(PortNames, DevicesBeyondTheLastFreeNameAreLeftOut) {
    // Fourteen taken names leave COM15 alone: acm0 gets it, and usb0 appears in neither result.
    std::map<int, PortTarget> taken;
    for (int n = 1; n <= 14; ++n)
        taken[n] = {"/dev/pts/" + std::to_string(n),
                    {Kind::VirtualPhone, "/dev/pts/" + std::to_string(n)}};
    const auto names = assignPortNames(taken, {acm0, usb0});
    ASSERT_EQ(names.listing.size(), 15u);
    EXPECT_EQ(names.listing.back(), (PortDescription{"COM15", acm0.description}));
    EXPECT_EQ(names.found, (std::map<std::string, std::string>{{"COM15", "/dev/ttyACM0"}}));
}

// The real backend, on the names the test maps; what the machine itself has is not looked at.
struct TermiosListing : serial_test::PrivatePortMap {
    serial::TermiosPorts ports;

    // Lists afresh on each call, so a link changed between two calls shows up. An unlisted name
    // gives nullopt, which differs from a listed name with an empty description.
    std::optional<Description> describe(const std::string& name) {
        for (const PortDescription& port : ports.list())
            if (port.name == name)
                return port.description;
        return std::nullopt;
    }
};

TEST_F(TermiosListing, MappedAndPublishedNamesSayWhereTheyLead) {
    fs::create_symlink("/dev/null", runtimePorts / "COM14");
    fs::create_symlink(root.path() / "gone", configPorts / "COM15");
    // The same target is described by where its link lies: a virtual phone from the runtime
    // directory, a plain device from the config directory, as the end of the test shows. A link to
    // nothing is NotPresent, with the path it points to.
    EXPECT_EQ(describe("COM14"), (Description{Kind::VirtualPhone, "/dev/null"}));
    EXPECT_EQ(describe("COM15"), (Description{Kind::NotPresent, (root.path() / "gone").string()}));
    // Has to go first, since a runtime link wins over a config link of the same name.
    fs::remove(runtimePorts / "COM14");
    fs::create_symlink("/dev/null", configPorts / "COM14");
    EXPECT_EQ(describe("COM14"), (Description{Kind::Device, "/dev/null"}));
}

// The open's failure says it each time; whoever listens is told once.
TEST_F(TermiosListing, AnOpenThatFailsSaysWhichDirectoryWasPassedOver) {
    // COM16 can be opened although the listing ends at COM15.
    fs::create_symlink(root.path() / "gone", configPorts / "COM16");
    // Makes the whole directory pass for changeable by others, so its link is ignored and the open
    // tries /dev/ttyS15 instead.
    chmod(configPorts.c_str(), 0777);
    std::vector<serial::SkippedDirectory> told;
    ports.OnPassedOver = [&told](const serial::SkippedDirectory& skipped) {
        told.push_back(skipped);
    };
    const std::vector<serial::SkippedDirectory> skipped{
        {configPorts, configPorts, serial::SkippedDirectory::Why::WritableByOthers}};
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Fresh for each attempt, so the second one shows that passedOver is filled in again and
        // not left from the first.
        serial::OpenFailure failure;
        EXPECT_EQ(ports.open("COM16", failure), nullptr);
        EXPECT_EQ(failure.device, "/dev/ttyS15");
        EXPECT_EQ(failure.passedOver, skipped);
    }
    // Two opens, one entry: the listener is not called again for a directory already reported.
    EXPECT_EQ(told, skipped);
}

} // namespace
