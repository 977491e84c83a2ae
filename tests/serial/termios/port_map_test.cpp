/*
 * Follows a COM name through the port map on real directories and symlinks: the runtime directory
 * is asked first, then the user's config directory, then the name falls back to a /dev/ttyS
 * device. A directory that others could change is passed over whole, and skippedPortsDirectories
 * says which and why. The tests build links inside the fixture's private tree, spoil permissions
 * or environment variables, and check which path comes out. Results are mostly the link's own
 * path, not its target, which shows which directory answered.
 */
#include "test_environment.h"

#include <serial/port_map.h>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>

using serial::configPortsDirectory;
using serial::portLink;
using serial::resolvePortName;
using serial::runtimePortsDirectory;
using serial::SkippedDirectory;
using serial::skippedPortsDirectories;
using Why = serial::SkippedDirectory::Why;
using serial_test::ScopedVariable;
namespace fs = std::filesystem;

namespace {

using PortMapTest = serial_test::PrivatePortMap;

TEST_F(PortMapTest, ResolvesRuntimeLinkThenConfigLinkThenSerialPort) {
    fs::create_symlink("/dev/pts/7", runtimePorts / "COM3");
    fs::create_symlink("/dev/rfcomm0", configPorts / "COM3");
    // A link to nothing still wins: opening it reports the missing device.
    EXPECT_EQ(resolvePortName("COM3"), runtimePorts / "COM3");

    // Taking away one link at a time uncovers the next source in the order.
    fs::remove(runtimePorts / "COM3");
    EXPECT_EQ(resolvePortName("COM3"), configPorts / "COM3");

    fs::remove(configPorts / "COM3");
    // The fallback counts from zero, so COMn becomes ttyS(n-1): COM3 gives ttyS2 and COM16 gives
    // ttyS15.
    EXPECT_EQ(resolvePortName("COM3"), "/dev/ttyS2");
    EXPECT_EQ(resolvePortName("COM1"), "/dev/ttyS0");
    EXPECT_EQ(resolvePortName("COM16"), "/dev/ttyS15");
}

// A regular file and a directory bear the name, one in each ports directory; neither stops the
// search, which ends at the serial port.
TEST_F(PortMapTest, OnlySymlinksArePorts) {
    std::ofstream(runtimePorts / "COM2") << "not a link";
    fs::create_directory(configPorts / "COM2");
    EXPECT_EQ(resolvePortName("COM2"), "/dev/ttyS1");
}

// Which names are port names is the parser's own table (tests/serial/core); the map must not
// follow a link of another name, nor a name that walks out of its directory.
TEST_F(PortMapTest, RefusesNamesThatAreNoPortNames) {
    // The link exists, so an empty result proves that the name is refused before the map is
    // searched. There is no fallback to a ttyS16 either.
    fs::create_symlink("/dev/null", runtimePorts / "COM17");
    for (const char* name : {"COM17", "../COM1", "com1"})
        EXPECT_EQ(resolvePortName(name), fs::path()) << '"' << name << '"';
}

// Each way a ports directory can be out of the user's sole control; the runtime link must
// then be ignored in favour of the user's own map.
TEST_F(PortMapTest, IgnoresPortsDirectoriesOthersCanChange) {
    fs::create_symlink("/dev/pts/9", runtimePorts / "COM4");
    fs::create_symlink("/dev/rfcomm1", configPorts / "COM4");
    // Private itself and holding a COM4 link, so when the ports directory becomes a symlink to it,
    // the symlink alone is the reason for refusal.
    const fs::path privateElsewhere = root.path() / "elsewhere";
    ASSERT_EQ(mkdir(privateElsewhere.c_str(), 0700), 0);
    fs::create_symlink("/dev/pts/9", privateElsewhere / "COM4");

    struct Case {
        const char* what;
        std::function<void()> spoil;
        // Must undo spoil completely, because the cases run one after another on the same tree.
        std::function<void()> mend;
        // May be the parent: whoever can write there can replace the ports directory, however
        // private that is.
        fs::path atFault;
        Why why;
    };
    const std::vector<Case> cases{
        {"group-writable ports directory", [&] { chmod(runtimePorts.c_str(), 0770); },
         [&] { chmod(runtimePorts.c_str(), 0700); }, runtimePorts, Why::WritableByOthers},
        {"world-writable ports directory", [&] { chmod(runtimePorts.c_str(), 0702); },
         [&] { chmod(runtimePorts.c_str(), 0700); }, runtimePorts, Why::WritableByOthers},
        {"group-writable parent", [&] { chmod((runtime / "deskcar").c_str(), 0720); },
         [&] { chmod((runtime / "deskcar").c_str(), 0700); }, runtime / "deskcar",
         Why::WritableByOthers},
        {"ports directory is a symlink",
         [&] {
             // Moved aside, not deleted, so that its COM4 link is there again after mending.
             fs::rename(runtimePorts, root.path() / "moved");
             fs::create_directory_symlink(privateElsewhere, runtimePorts);
         },
         [&] {
             // Removes the symlink, not the directory it leads to. This has to come first, since a
             // directory cannot be renamed onto a symlink.
             fs::remove(runtimePorts);
             fs::rename(root.path() / "moved", runtimePorts);
         },
         runtimePorts, Why::Symlink},
    };
    for (const auto& c : cases) {
        // Also proves that the previous case was mended, so each failure belongs to its own case.
        ASSERT_EQ(resolvePortName("COM4"), runtimePorts / "COM4") << "before: " << c.what;
        ASSERT_EQ(skippedPortsDirectories(), std::vector<SkippedDirectory>{})
            << "before: " << c.what;
        c.spoil();
        EXPECT_EQ(resolvePortName("COM4"), configPorts / "COM4") << c.what;
        // Whoever looks at the map is told what was passed over, and why.
        EXPECT_EQ(skippedPortsDirectories(),
                  (std::vector<SkippedDirectory>{{runtimePorts, c.atFault, c.why}}))
            << c.what;
        c.mend();
    }
}

TEST_F(PortMapTest, SaysWhyAPortsDirectoryIsSkipped) {
    struct Case {
        fs::path directory;
        mode_t mode;
    };
    // The same rule on the config side, with group write (0770) on the directory itself and write
    // for others (0702) on its parent. Both report configPorts as skipped, but the second blames
    // the parent.
    for (const Case& c : {Case{configPorts, 0770}, Case{config / "deskcar", 0702}}) {
        chmod(c.directory.c_str(), c.mode);
        EXPECT_EQ(
            skippedPortsDirectories(),
            (std::vector<SkippedDirectory>{{configPorts, c.directory, Why::WritableByOthers}}));
        chmod(c.directory.c_str(), 0700);
    }
    // A directory that is not there holds nothing to pass over.
    fs::remove_all(config / "deskcar");
    // Even a world-writable directory above is not reported when no ports directory lies below it.
    chmod(runtime.c_str(), 0777);
    fs::remove_all(runtime / "deskcar");
    EXPECT_EQ(skippedPortsDirectories(), std::vector<SkippedDirectory>{});
}

// Unlike resolvePortName, portLink has no serial port to fall back on: COM3 without a link gives
// an empty path, not /dev/ttyS2. When both directories have the link, the runtime one wins.
TEST_F(PortMapTest, APortLinkIsTheMapsOwnLinkOnly) {
    fs::create_symlink("/dev/rfcomm0", configPorts / "COM2");
    EXPECT_EQ(portLink("COM2"), configPorts / "COM2");
    fs::create_symlink("/dev/pts/3", runtimePorts / "COM2");
    EXPECT_EQ(portLink("COM2"), runtimePorts / "COM2");
    EXPECT_EQ(portLink("COM3"), fs::path());
    EXPECT_EQ(portLink("COM17"), fs::path());
}

TEST_F(PortMapTest, IgnoresAPortsDirectoryOwnedBySomeoneElse) {
    // Changing a directory's owner takes privilege, so for other users the test is reported as
    // skipped, not as passed.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give a directory away";
    fs::create_symlink("/dev/pts/9", runtimePorts / "COM4");
    ASSERT_EQ(chown(runtimePorts.c_str(), 65534, 65534), 0);
    // The mode is untouched, so ownership alone rules out the runtime link. The config directory
    // has no COM4, which leaves the serial port.
    EXPECT_EQ(resolvePortName("COM4"), "/dev/ttyS3");
}

TEST_F(PortMapTest, RuntimeDirectoryIsCreatedPrivateAndRefusedWhenNot) {
    fs::remove_all(runtime / "deskcar");
    const fs::path ports = runtimePortsDirectory(true);
    EXPECT_EQ(ports, runtimePorts);
    for (const auto& directory : {runtime / "deskcar", runtimePorts}) {
        struct stat info {};
        // lstat does not follow links, so a symlink to a directory would fail the next check.
        ASSERT_EQ(lstat(directory.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        // The mask keeps the set-id and sticky bits too, so the mode must be exactly 0700.
        EXPECT_EQ(info.st_mode & 07777, 0700u) << directory;
    }
    EXPECT_EQ(runtimePortsDirectory(true), runtimePorts) << "an existing private one is fine";

    chmod(runtimePorts.c_str(), 0777);
    EXPECT_THROW(runtimePortsDirectory(true), std::runtime_error);
    EXPECT_EQ(runtimePortsDirectory(false), runtimePorts) << "without create it only names it";
}

// A missing and a relative XDG_RUNTIME_DIR are treated alike. The effective user id in the path
// keeps users apart, and passing false means nothing is created under /tmp.
TEST_F(PortMapTest, RuntimeDirectoryFallsBackToAPrivateTmpDirectory) {
    const fs::path fallback = "/tmp/deskcar-" + std::to_string(geteuid()) + "/ports";
    {
        ScopedVariable unset{"XDG_RUNTIME_DIR", std::nullopt};
        EXPECT_EQ(runtimePortsDirectory(false), fallback);
    }
    ScopedVariable relative{"XDG_RUNTIME_DIR", "run"};
    EXPECT_EQ(runtimePortsDirectory(false), fallback);
}

TEST_F(PortMapTest, ConfigDirectoryDefaultsToDotConfigUnderHome) {
    EXPECT_EQ(configPortsDirectory(), configPorts);
    ScopedVariable home{"HOME", root.path().string()};
    // Unset and relative values both count as no setting, so the path is built from HOME.
    for (const std::optional<std::string>& value :
         {std::optional<std::string>{}, std::optional<std::string>{"relative"}}) {
        ScopedVariable configHome{"XDG_CONFIG_HOME", value};
        EXPECT_EQ(configPortsDirectory(), root.path() / ".config" / "deskcar" / "ports");
    }
}

} // namespace
