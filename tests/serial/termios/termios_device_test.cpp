/*
 * Exercises a serial device over real pseudo-terminals: the test keeps the master end, the device
 * opens the slave through the port map, and checks compare what one end does with what the other
 * sees. The fixture publishes the slave as COM5 and opens it before a test body runs, so a test
 * that wants another holder on the port first has to reset `device`. A refused open leaves its
 * explanation in `failure`. Checks that root's privileges would distort run in a forked child
 * without root, which sends its verdict back as text through a pipe.
 */
#include "line_speed.h"
#include "test_environment.h"

#include <serial/port_map.h>
#include <serial/termios_device.h>
#include <serial/termios_ports.h>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <numeric>
#include <vector>

using namespace serial;
using serial_test::ScopedVariable;
using serial_test::TemporaryDirectory;
using Kind = OpenFailure::Kind;
using Bytes = std::vector<unsigned char>;
namespace fs = std::filesystem;

namespace {

// How long to wait for what a pseudo-terminal passes on at once: a guard against a hang only,
// since a busy machine may hold this process back for seconds.
constexpr auto patience = std::chrono::seconds(30);

// Starts from a default record, so a test case names just the members in which it differs.
LineSettings record(const std::function<void(LineSettings&)>& change) {
    LineSettings settings;
    change(settings);
    return settings;
}

// What `check` says, as a user other than root: root opens terminals in another's exclusive
// mode and reads anything, so as root it runs in a child that has given root up.
std::string asAnotherUser(const std::function<std::string()>& check) {
    // Without root there is nothing to give up, so the check runs in this very process and may
    // change its state.
    if (geteuid() != 0)
        return check();
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return "pipe failed";
    const pid_t child = fork();
    if (child < 0)
        return "fork failed";
    // The child inherits a copy of everything the fixture holds, open descriptors included. It
    // leaves through `_exit`, so no destructor runs there and the parent's temporary directories
    // stay in place.
    if (child == 0) {
        ::close(pipeEnds[0]);
        // The group has to go first: once the user is no longer root, the process may not change
        // its group.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(100);
        const std::string said = check();
        _exit(::write(pipeEnds[1], said.data(), said.size()) == ssize_t(said.size()) ? 0 : 101);
    }
    ::close(pipeEnds[1]);
    // The parent's write end is already closed here. With it open, `read` would never report end
    // of file after the child exits, and the loop below would hang.
    std::string said;
    char chunk[512];
    for (ssize_t n; (n = ::read(pipeEnds[0], chunk, sizeof chunk)) > 0;)
        said.append(chunk, n);
    ::close(pipeEnds[0]);
    // Exit status 100 means that root could not be given up, 101 that the text was not written
    // whole. Both, like a death by signal, turn into a fixed text that matches no expected answer.
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? said : "the child failed";
}

// A failure as text, so that a child can hand it back.
std::string said(const OpenFailure& failure) {
    // A port held by minicom as process 42 gives "K|Device or resource busy|A||minicom 42,", where
    // K and A are the numbers of the two kinds and the empty field is the subject.
    // `failure.device` is left out, so comparing these texts says nothing about it.
    std::string text = std::to_string(static_cast<int>(failure.kind)) + "|" + failure.reason + "|" +
                       std::to_string(static_cast<int>(failure.advice.kind)) + "|" +
                       failure.advice.subject + "|";
    for (const Process& process : failure.advice.processes)
        text += process.program + " " + std::to_string(process.pid) + ",";
    return text + (failure.advice.modemManager ? "|ModemManager" : "");
}

// A process that holds a terminal open under a program name of its own until destroyed,
// in exclusive mode or by the lock.
class Holder {
public:
    // Returns after the child has answered or died, so `holds()` is settled as soon as the object
    // exists.
    Holder(const std::string& terminal, const char* program, bool exclusive) {
        // Two pipes: `ready` carries the child's one-letter answer up, and `release_` tells the
        // child to end when the parent closes its write end.
        int ready[2];
        if (pipe(ready) != 0 || pipe(release_) != 0)
            return;
        pid_ = fork();
        // The child must drop its own copy of the release pipe's write end, or its `read` below
        // would wait for itself and not see the parent's close.
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(release_[1]);
            // The kernel keeps at most 15 characters of this name, so a longer program name would
            // not compare equal later.
            prctl(PR_SET_NAME, program);
            // The descriptor is deliberately left open: the hold lasts until the process exits.
            const int fd = ::open(terminal.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
            const bool holds =
                fd >= 0 && (exclusive ? ioctl(fd, TIOCEXCL) : flock(fd, LOCK_EX)) == 0;
            if (::write(ready[1], holds ? "y" : "n", 1) != 1 || !holds)
                _exit(1);
            // Nothing is ever written to this pipe. The read blocks until the parent's end closes
            // and then returns 0, which also happens if the test process dies.
            char wait = 0;
            [[maybe_unused]] const auto released = ::read(release_[0], &wait, 1);
            _exit(0);
        }
        ::close(ready[1]);
        ::close(release_[0]);
        char answer = 'n';
        // A child that ends without answering makes `read` return 0, which counts as not holding.
        holds_ = pid_ > 0 && ::read(ready[0], &answer, 1) == 1 && answer == 'y';
        ::close(ready[0]);
    }
    // Closing the pipe is what wakes the child, so it has to come before the wait; the other way
    // round both processes would wait for each other.
    ~Holder() {
        ::close(release_[1]);
        // Waiting makes sure the child's descriptor is closed before the destructor returns. The
        // test for a positive pid matters, since `waitpid` with -1 would wait for any child of
        // this process.
        if (pid_ > 0)
            waitpid(pid_, nullptr, 0);
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

    bool holds() const { return holds_; }
    pid_t pid() const { return pid_; }

private:
    // With -1 in place, the destructor's close merely fails if the constructor gave up before
    // making this pipe.
    int release_[2] = {-1, -1};
    pid_t pid_ = -1;
    bool holds_ = false;
};

// A pty pair whose slave is published as COM5 in a private runtime ports directory, and
// opened through the port map as the program opens it.
struct PtyTest : ::testing::Test {
    // Order matters: the variable below takes its value from this directory, and destruction in
    // reverse restores the variable before the directory is removed.
    TemporaryDirectory runtime;
    ScopedVariable runtimeVariable{"XDG_RUNTIME_DIR", runtime.path().string()};
    fs::path ports;
    int master = -1;
    std::string slave;
    OpenFailure failure;
    std::unique_ptr<SerialDevice> device;

    void SetUp() override {
        ports = runtimePortsDirectory(true);
        // Non-blocking, so that a read or write on the master cannot hang the test; `O_NOCTTY`
        // keeps the pty from becoming the test's controlling terminal.
        master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(master, 0);
        // Both calls must come before the slave is opened, because a slave that is still locked
        // cannot be opened.
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        // `ptsname` returns a static buffer that a later call overwrites, hence the copy into a
        // string.
        slave = ptsname(master);
        fs::create_symlink(slave, ports / "COM5");
        device = openPort("COM5");
        ASSERT_NE(device, nullptr) << failure.device << ": " << failure.reason;
    }

    // The device goes first, while its other end is still there. A test that has already closed
    // the master is fine, since `closeMaster` then does nothing.
    void TearDown() override {
        device.reset();
        closeMaster();
    }

    std::unique_ptr<SerialDevice> openPort(const std::string& name) {
        // Cleared on each call, so that a reason left by an earlier refusal is not taken for this
        // one.
        failure = OpenFailure{};
        return TermiosPorts{}.open(name, failure);
    }

    void closeMaster() {
        if (master >= 0)
            ::close(master);
        // Marks the descriptor as closed; a second close of the same number could hit a descriptor
        // opened since.
        master = -1;
    }

    // The master does not block, so this expects the whole buffer to fit at once and suits small
    // amounts only.
    void writeMaster(const Bytes& bytes) {
        ASSERT_EQ(::write(master, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }

    // Waits for at least `count` bytes and returns whatever has come when the time is up. A chunk
    // may bring more than was asked for, so stray extra bytes show up in a comparison and are not
    // cut off.
    Bytes readMaster(std::size_t count) {
        Bytes got;
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
            pollfd ready{master, POLLIN, 0};
            // Waits in slices of 50 ms so that the deadline is looked at again even if nothing
            // ever arrives.
            if (poll(&ready, 1, 50) <= 0)
                continue;
            std::array<unsigned char, 4096> chunk{};
            const ssize_t n = ::read(master, chunk.data(), chunk.size());
            if (n > 0)
                got.insert(got.end(), chunk.begin(), chunk.begin() + n);
        }
        return got;
    }

    // `poll` also counts a hang-up as an event, so the answer means input only while the slave is
    // open.
    bool masterHasInputWithin(int milliseconds) {
        pollfd ready{master, POLLIN, 0};
        return poll(&ready, 1, milliseconds) > 0;
    }

    // What the master writes reaches the slave's queue through a kernel worker, a moment
    // later.
    std::uint32_t waitQueued(std::uint32_t count) {
        // Polls the device's own count once a millisecond. It ends early if the device reports
        // failure, and returns the last count seen, which is below `count` on a timeout and may be
        // above it if more came.
        std::uint32_t errors = 0;
        CommStatus status;
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (device->clearError(errors, status) && status.cbInQue < count &&
               std::chrono::steady_clock::now() < deadline)
            poll(nullptr, 0, 1);
        return status.cbInQue;
    }

    // `count` is an upper limit: the buffer shrinks to what was delivered, so asking for 10 with 4
    // queued returns 4 bytes. With `count` 0 the vector is empty and its data pointer may be null.
    Bytes readDevice(std::uint32_t count) {
        Bytes buffer(count);
        std::uint32_t delivered = 0;
        EXPECT_TRUE(device->read(buffer.data(), count, delivered));
        buffer.resize(delivered);
        return buffer;
    }

    // The slave's settings: on a pty the master side reads and writes the slave's.
    termios line() {
        termios settings{};
        EXPECT_EQ(tcgetattr(master, &settings), 0);
        return settings;
    }

    // Read as a plain number, since a `termios` speed constant cannot express a rate such as
    // 10400.
    std::uint32_t lineSpeed() {
        std::uint32_t baud = 0;
        EXPECT_TRUE(detail::readLineSpeed(master, baud));
        return baud;
    }

    // Whether the slave is in exclusive mode. Root may open it anyway and ask; anyone else
    // is refused for it.
    bool exclusive() {
        // The probe leaves the mode as it finds it. For a user other than root the refusal itself
        // is the answer, and an error other than `EBUSY` counts as not exclusive.
        const int probe = ::open(slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (probe < 0)
            return errno == EBUSY;
        int flag = 0;
        EXPECT_EQ(ioctl(probe, TIOCGEXCL, &flag), 0);
        ::close(probe);
        return flag != 0;
    }

    LineSettings state() {
        LineSettings settings;
        EXPECT_TRUE(device->getState(settings));
        return settings;
    }
};

TEST_F(PtyTest, OpensRawButKeepsTheFlowControlTheLineCameUpWith) {
    const termios settings = line();
    EXPECT_FALSE(settings.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_FALSE(settings.c_oflag & OPOST);
    EXPECT_FALSE(settings.c_iflag & ICRNL);
    // A Linux pty comes up with XON/XOFF output flow control; the caller decides about it.
    EXPECT_TRUE(state().fOutX);

    // Bytes that a cooked line would alter: `ICRNL` turns the carriage return into a newline, and
    // 0x7f and 0x03 are by default the erase and interrupt characters.
    writeMaster({'a', '\r', 0x7f, 0x03});
    ASSERT_EQ(waitQueued(4), 4u);
    EXPECT_EQ(readDevice(10), (Bytes{'a', '\r', 0x7f, 0x03}));
    EXPECT_FALSE(masterHasInputWithin(100)) << "nothing may be echoed back";
}

TEST_F(PtyTest, CarriesAll256ByteValuesBothWays) {
    // With `fOutX` on, the line would act on the start and stop characters and drop them from the
    // input, so fewer than 256 bytes would be queued.
    LineSettings settings = state();
    settings.fOutX = false;
    settings.fInX = false;
    ASSERT_TRUE(device->setState(settings));

    Bytes all(256);
    std::iota(all.begin(), all.end(), 0);
    writeMaster(all);
    ASSERT_EQ(waitQueued(256), 256u);
    EXPECT_EQ(readDevice(256), all);

    std::uint32_t written = 0;
    ASSERT_TRUE(device->write(all.data(), 256, written));
    EXPECT_EQ(written, 256u);
    EXPECT_EQ(readMaster(256), all);
}

TEST_F(PtyTest, SettingsReachTheLineAndComeBackWhole) {
    // The cases run one after another on the same device, so each also has to undo the one before:
    // the third leaves `fOutX` off and must clear the `IXON` that the second set.
    const LineSettings cases[] = {
        LineSettings{},
        record([](LineSettings& s) {
            s.BaudRate = 19200;
            s.StopBits = TwoStopBits;
            s.fOutxCtsFlow = true;
            s.fRtsControl = RtsControlHandshake;
            s.fOutX = true;
            s.fInX = true;
            s.fParity = true;
            s.XonChar = 'Q';
            s.XoffChar = 'S';
        }),
        // A rate with no standard constant, 1.5 stop bits and members termios has no place
        // for: all must come back as written.
        record([](LineSettings& s) {
            s.BaudRate = 10400;
            s.StopBits = OneAndAHalfStopBits;
            s.DCBlength = 99;
            s.fBinary = false;
            s.fOutxDsrFlow = true;
            s.fDtrControl = 0;
            s.fDsrSensitivity = true;
            s.fTXContinueOnXoff = true;
            s.fErrorChar = true;
            s.fNull = true;
            s.fAbortOnError = true;
            s.XonLim = 100;
            s.XoffLim = 200;
            s.ErrorChar = '?';
            s.EofChar = 26;
            s.EvtChar = '\n';
        }),
        record([](LineSettings& s) {
            // The line cannot show this member: `CRTSCTS` is clear for a disabled RTS as well as
            // an enabled one, so the device has to remember which was written.
            s.BaudRate = 115200;
            s.fRtsControl = RtsControlDisable;
        }),
    };
    for (const LineSettings& settings : cases) {
        SCOPED_TRACE(settings.BaudRate);
        ASSERT_TRUE(device->setState(settings));
        const termios now = line();
        EXPECT_EQ(lineSpeed(), settings.BaudRate);
        EXPECT_EQ(now.c_cflag & CSIZE, tcflag_t(CS8));
        EXPECT_FALSE(now.c_cflag & PARENB);
        // There is one flag for everything above one stop bit, so both 1.5 and 2 set it. The
        // comparison with `state()` below still demands 1.5 back.
        EXPECT_EQ(bool(now.c_cflag & CSTOPB), settings.StopBits != OneStopBit);
        // Holds for these cases because none asks for RTS handshaking without CTS flow control;
        // handshaking alone would set the flag too.
        EXPECT_EQ(bool(now.c_cflag & CRTSCTS), settings.fOutxCtsFlow);
        EXPECT_EQ(bool(now.c_iflag & IXON), settings.fOutX);
        EXPECT_EQ(bool(now.c_iflag & IXOFF), settings.fInX);
        EXPECT_EQ(bool(now.c_iflag & INPCK), settings.fParity);
        EXPECT_EQ(now.c_cc[VSTART], cc_t(settings.XonChar));
        EXPECT_EQ(now.c_cc[VSTOP], cc_t(settings.XoffChar));
        EXPECT_FALSE(now.c_lflag & (ICANON | ECHO)) << "still raw";
        EXPECT_EQ(state(), settings);
    }
}

TEST_F(PtyTest, ALineChangedBehindItsBackIsReportedAsItIsNow) {
    // One member that the line shows in part and one that it cannot show at all, to tell what is
    // read afresh from what is remembered.
    const LineSettings written = record([](LineSettings& s) {
        s.StopBits = OneAndAHalfStopBits;
        s.XonLim = 100;
    });
    ASSERT_TRUE(device->setState(written));

    // Changes the slave through the master, so the device is not told.
    termios changed = line();
    changed.c_cflag &= ~CSTOPB;
    changed.c_iflag |= IXOFF;
    cfsetspeed(&changed, B19200);
    ASSERT_EQ(tcsetattr(master, TCSANOW, &changed), 0);

    // The cleared `CSTOPB` contradicts the remembered 1.5 stop bits, so the line wins. Nothing on
    // the line contradicts `XonLim`, which stays at 100.
    LineSettings expected = written;
    expected.StopBits = OneStopBit;
    expected.fInX = true;
    expected.BaudRate = 19200;
    EXPECT_EQ(state(), expected);
}

TEST_F(PtyTest, RefusesARecordTheLineDoesNotTakeAndLeavesTheLineAsItWas) {
    const LineSettings original = state();
    const termios before = line();
    const std::uint32_t speedBefore = lineSpeed();
    // `tcsetattr` reports success if it could make even one of the requested changes, so its
    // result alone does not show that a record was taken.
    const LineSettings refused[] = {
        // A pty keeps neither parity nor words shorter than 8 bits.
        record([](LineSettings& s) {
            s.BaudRate = 19200;
            s.ByteSize = 7;
            s.Parity = ParityEven;
            s.StopBits = TwoStopBits;
            s.fOutX = false;
        }),
        record([](LineSettings& s) { s.ByteSize = 9; }),
        record([](LineSettings& s) { s.BaudRate = 0; }),
    };
    for (const LineSettings& settings : refused) {
        EXPECT_FALSE(device->setState(settings));
        const termios after = line();
        EXPECT_EQ(after.c_cflag, before.c_cflag);
        EXPECT_EQ(after.c_iflag, before.c_iflag);
        EXPECT_EQ(lineSpeed(), speedBefore);
        // The remembered record must be untouched too, not just the line's flags.
        EXPECT_EQ(state(), original);
    }
}

TEST_F(PtyTest, ReportsTheQueuedCountAndReadsOnlyWhatIsThere) {
    writeMaster({'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'});
    ASSERT_EQ(waitQueued(10), 10u);
    // Taking 3 of the 10 must leave exactly 7, in order, for the next read.
    EXPECT_EQ(readDevice(3), (Bytes{'a', 'b', 'c'}));
    EXPECT_EQ(waitQueued(7), 7u);
    EXPECT_EQ(readDevice(100), (Bytes{'d', 'e', 'f', 'g', 'h', 'i', 'j'}));
    // Nothing queued: the read returns at once with nothing, and that is no failure.
    EXPECT_EQ(readDevice(100), Bytes{});
    EXPECT_EQ(readDevice(0), Bytes{});
}

TEST_F(PtyTest, PurgeDiscardsQueuedInput) {
    // The parentheses make ten copies of 'x'; braces would make a vector of two bytes.
    writeMaster(Bytes(10, 'x'));
    // Without this wait the purge could run on an empty queue and the bytes arrive after it.
    ASSERT_EQ(waitQueued(10), 10u);
    ASSERT_TRUE(device->purge(PurgeRxClear));
    std::uint32_t errors = 0;
    CommStatus status;
    ASSERT_TRUE(device->clearError(errors, status));
    EXPECT_EQ(status.cbInQue, 0u);
    // All four requests together must succeed with nothing queued, and the port must still carry
    // data afterwards.
    EXPECT_TRUE(device->purge(PurgeTxAbort | PurgeRxAbort | PurgeTxClear | PurgeRxClear));

    writeMaster({'z'});
    ASSERT_EQ(waitQueued(1), 1u);
    EXPECT_EQ(readDevice(10), Bytes{'z'});
}

TEST_F(PtyTest, ADeviceWithoutModemLinesReportsCtsAndDsrHeld) {
    std::uint32_t bits = 0;
    ASSERT_TRUE(device->modemStatus(bits));
    // An exact comparison: any other modem bit being set would fail it as well.
    EXPECT_EQ(bits, ModemCtsOn | ModemDsrOn);
    for (std::uint32_t function : {RaiseDtr, LowerDtr, RaiseRts, LowerRts})
        EXPECT_TRUE(device->escape(function)) << function;
    // Zero is none of the four functions above and has to be refused.
    EXPECT_FALSE(device->escape(0));
    EXPECT_TRUE(device->setupQueues(4096, 4096));

    // Starts at 1, so that a zero afterwards shows that the call has written it.
    std::uint32_t errors = 1;
    CommStatus status;
    ASSERT_TRUE(device->clearError(errors, status));
    EXPECT_EQ(errors, 0u) << "a pty keeps no error counts";
}

TEST_F(PtyTest, SaysWhyANameCannotBeOpened) {
    const fs::path missing = runtime.path() / "missing-tty";
    const fs::path plainFile = runtime.path() / "plain-file";
    std::ofstream(plainFile) << "x";
    // A link whose target does not exist. The failure names the target as the device, while the
    // advice names the port; COM17 below has no link at all, so its own name stands for the device
    // and there is no system error to quote.
    fs::create_symlink(missing, ports / "COM6");
    fs::create_symlink(plainFile, ports / "COM7");
    // Opens without trouble but answers no terminal request, unlike the directory below, which
    // already fails at the open for writing.
    fs::create_symlink("/dev/null", ports / "COM8");
    fs::create_symlink(runtime.path(), ports / "COM9");

    struct Case {
        const char* name;
        Kind kind;
        std::string device;
        std::string reason;
        Advice advice;
    };
    const Case cases[] = {
        {"COM6",
         Kind::NoSuchDevice,
         missing.string(),
         "No such file or directory",
         {Advice::Kind::ConnectOrMapPort, "COM6"}},
        {"COM7", Kind::NotASerialDevice, plainFile.string(), "Inappropriate ioctl for device", {}},
        {"COM8", Kind::NotASerialDevice, "/dev/null", "Inappropriate ioctl for device", {}},
        {"COM9", Kind::NotASerialDevice, runtime.path().string(), "Is a directory", {}},
        {"COM17", Kind::NoSuchDevice, "COM17", "", {Advice::Kind::ConnectOrMapPort, "COM17"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(openPort(c.name), nullptr) << c.name;
        EXPECT_EQ(failure.kind, c.kind) << c.name;
        EXPECT_EQ(failure.device, c.device) << c.name;
        EXPECT_EQ(failure.reason, c.reason) << c.name;
        EXPECT_EQ(failure.advice, c.advice) << c.name;
    }
}

TEST_F(PtyTest, ABusyPortIsRefusedUntilItsHolderLetsGo) {
    // The fixture's device already holds the port, so a second open from the same process has to
    // be refused, for root as well.
    EXPECT_EQ(openPort("COM5"), nullptr);
    EXPECT_EQ(failure.kind, Kind::Busy);
    EXPECT_EQ(failure.device, slave);
    EXPECT_EQ(failure.reason, "Device or resource busy");
    EXPECT_TRUE(exclusive()) << "a refused open must not take the holder's exclusive mode away";

    ASSERT_TRUE(device->close());
    // The old object is destroyed only after the new open has succeeded, so the port must have
    // been released by `close()` itself and not by the destructor.
    device = openPort("COM5");
    ASSERT_NE(device, nullptr) << "closing must release the port: " << failure.reason;
    device.reset();

    // Other programs hold a port by a lock or by exclusive mode.
    struct Holder {
        const char* how;
        bool exclusive;
    };
    for (const Holder& holder : {Holder{"flock", false}, Holder{"TIOCEXCL", true}}) {
        // A lock belongs to the open file and not to the process, so a second descriptor in this
        // process conflicts just as another program's would.
        const int other = ::open(slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(other, 0);
        ASSERT_EQ(holder.exclusive ? ioctl(other, TIOCEXCL) : flock(other, LOCK_EX), 0);
        EXPECT_EQ(openPort("COM5"), nullptr) << holder.how;
        EXPECT_EQ(failure.kind, Kind::Busy) << holder.how;
        // The refused open must neither clear the other holder's exclusive mode nor leave its own
        // behind on a port that is merely locked.
        EXPECT_EQ(exclusive(), holder.exclusive) << holder.how;
        // Exclusive mode outlives the descriptor as long as the pty exists, so without this the
        // open after the loop would meet a hold that nobody has.
        ioctl(other, TIOCNXCL);
        ::close(other);
    }
    EXPECT_NE(openPort("COM5"), nullptr) << failure.reason;
}

TEST_F(PtyTest, PermissionDeniedIsReported) {
    // The fixture's directory has mode 0700, so another user would be refused at the directory and
    // not at the file. This one is made searchable.
    TemporaryDirectory searchable;
    ASSERT_EQ(chmod(searchable.path().c_str(), 0755), 0);
    const fs::path locked = searchable.path() / "tty";
    std::ofstream(locked) << "x";
    // Mode 0 refuses the owner too, so the check also works when the test does not run as root.
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);

    EXPECT_EQ(asAnotherUser([&locked] {
                  OpenFailure refused;
                  return TermiosDevice::open(locked, refused) ? "opened" : said(refused);
              }),
              said({Kind::PermissionDenied, {}, "Permission denied"}));
}

TEST_F(PtyTest, ABusyPortNamesTheProgramThatHoldsIt) {
    device.reset();
    struct Case {
        const char* program;
        bool exclusive;
        bool modemManager;
    };
    // The exclusive case comes last because the mode stays on the pty after its holder has ended
    // and would disturb a later round.
    const Case cases[] = {
        {"minicom", false, false},
        {"ModemManager", true, true},
    };
    for (const Case& c : cases) {
        // Lives for one round: its destructor ends the process before the next holder starts.
        const Holder holder(slave, c.program, c.exclusive);
        ASSERT_TRUE(holder.holds()) << c.program;
        EXPECT_EQ(openPort("COM5"), nullptr) << c.program;
        // The advice has to carry the child's pid and the name it gave itself, not those of the
        // test that forked it.
        const Advice heldBy{Advice::Kind::HeldBy, {}, {{holder.pid(), c.program}}, c.modemManager};
        EXPECT_EQ(said(failure), said({Kind::Busy, {}, "Device or resource busy", {}, heldBy}));
    }
}

// A program killed while it held the port in exclusive mode leaves the mode set for as long
// as the terminal lives; a pty lives as long as its other end is open.
TEST_F(PtyTest, AHoldLeftByAProgramThatEndedIsSaidAndClearedByRoot) {
    device.reset();
    // Closes the terminal without clearing the mode, which leaves it in the state a killed program
    // would.
    const auto leaveLocked = [](const std::string& terminal) {
        const int fd = ::open(terminal.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        const bool locked = fd >= 0 && ioctl(fd, TIOCEXCL) == 0;
        ::close(fd);
        return locked;
    };
    ASSERT_TRUE(leaveLocked(slave));
    ASSERT_TRUE(exclusive());
    // Lets the other user past the file permissions, so that the exclusive mode is what refuses
    // the open.
    ASSERT_EQ(chmod(slave.c_str(), 0666), 0);

    const auto leftLocked = [](const Advice& advice) {
        return said({Kind::LeftLocked, {}, {}, {}, advice});
    };
    // A pty of the user's own, whose other end the user sees; then, for root, this test's
    // pty, whose other end another user cannot see.
    EXPECT_EQ(asAnotherUser([&leaveLocked, &leftLocked] {
                  // Names the process that owns the master end, since the advice is expected to
                  // list it by program and pid.
                  prctl(PR_SET_NAME, "phone-peer");
                  // Stays open during the check: the pty, and the hold left on it, last only as
                  // long as this end.
                  const int own = posix_openpt(O_RDWR | O_NOCTTY);
                  if (own < 0 || grantpt(own) != 0 || unlockpt(own) != 0 ||
                      !leaveLocked(ptsname(own)))
                      return std::string("no pty");
                  OpenFailure refused;
                  // Built and compared inside the check, because the expected pid is that of the
                  // process running it, which the parent does not know beforehand.
                  const std::string expected =
                      leftLocked({Advice::Kind::RestartOtherEnd, {}, {{getpid(), "phone-peer"}}});
                  return TermiosDevice::open(ptsname(own), refused) ? "opened"
                         : said(refused) == expected                ? "as expected"
                                                                    : said(refused);
              }),
              "as expected");
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can clear a hold that nobody has";
    EXPECT_EQ(asAnotherUser([this] {
                  // The child's copy of the other end is not the one that matters.
                  ::close(master);
                  // Only root gets this far, so this runs in a fork: the parent's master is still
                  // open and keeps the pty and its hold alive.
                  OpenFailure refused;
                  return TermiosDevice::open(slave, refused) ? "opened" : said(refused);
              }),
              leftLocked({Advice::Kind::RestartPseudoTerminalMaker, slave}));

    // Back in the parent, still root, the open must succeed in spite of the mode, and the write
    // below shows that the line really carries data.
    device = openPort("COM5");
    ASSERT_NE(device, nullptr) << said(failure);
    std::uint32_t written = 0;
    ASSERT_TRUE(device->write(reinterpret_cast<const unsigned char*>("AT\r"), 3, written));
    EXPECT_EQ(readMaster(3), (Bytes{'A', 'T', '\r'}));
    device.reset();
    EXPECT_FALSE(exclusive()) << "the hold is deskcar's now, and goes with it";
}

// Writing a phone's commands to a console puts them on the screen.
TEST_F(PtyTest, AConsoleIsNoSerialPortAndIsLeftAlone) {
    std::string console;
    // Takes the first of the 64 names that is a character device.
    for (int n = 0; n < 64 && console.empty(); ++n) {
        struct stat node {};
        const std::string path = "/dev/tty" + std::to_string(n);
        if (stat(path.c_str(), &node) == 0 && S_ISCHR(node.st_mode))
            console = path;
    }
    if (console.empty())
        GTEST_SKIP() << "NOT TESTED: this system has no virtual console (/dev/tty0 to /dev/tty63)";

    // A snapshot of the console's settings, byte for byte, and of the text on the foreground
    // console. A part that this user may not read is empty in both snapshots, so it cannot make
    // them differ.
    const auto look = [&console] {
        std::string seen;
        const int fd = ::open(console.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
        termios settings{};
        if (fd >= 0 && tcgetattr(fd, &settings) == 0)
            seen.assign(reinterpret_cast<const char*>(&settings), sizeof settings);
        if (fd >= 0)
            ::close(fd);
        std::ifstream screen("/dev/vcs");
        seen.append(std::istreambuf_iterator<char>(screen), {});
        return seen;
    };
    const std::string before = look();
    fs::create_symlink(console, ports / "COM6");
    EXPECT_EQ(openPort("COM6"), nullptr);
    EXPECT_EQ(failure.kind, Kind::NotASerialDevice) << failure.reason;
    EXPECT_EQ(failure.device, console);
    EXPECT_EQ(look(), before) << "the console's settings or screen changed";
}

TEST_F(PtyTest, AGoneDeviceFailsEveryCallAtOnce) {
    // Input is left queued on purpose: after the hang-up it must be neither counted nor delivered.
    writeMaster({'a', 'b', 'c'});
    ASSERT_EQ(waitQueued(3), 3u);
    EXPECT_EQ(device->gone(), Gone::No);
    // Closing the last descriptor of the master hangs up the slave.
    closeMaster();
    // Asked before any call has met it.
    EXPECT_EQ(device->gone(), Gone::HungUp);

    // The second round shows that failing calls do not change the answers of later ones.
    for (int round = 0; round < 2; ++round) {
        std::uint32_t errors = 0;
        CommStatus status;
        std::uint32_t bits = 0;
        LineSettings settings;
        unsigned char buffer[8] = {'x'};
        std::uint32_t count = 0;
        EXPECT_FALSE(device->clearError(errors, status));
        EXPECT_EQ(status.cbInQue, 0u);
        EXPECT_FALSE(device->modemStatus(bits));
        EXPECT_FALSE(device->getState(settings));
        EXPECT_FALSE(device->setState(LineSettings{}));
        EXPECT_FALSE(device->purge(PurgeRxClear));
        EXPECT_FALSE(device->escape(RaiseDtr));
        EXPECT_FALSE(device->setupQueues(4096, 4096));
        EXPECT_FALSE(device->read(buffer, sizeof buffer, count));
        EXPECT_EQ(count, 0u);
        EXPECT_FALSE(device->write(buffer, 1, count));
        EXPECT_EQ(device->gone(), Gone::HungUp);
    }
    // The fixture still destroys the device after this, so its destructor meets one that has been
    // closed already.
    EXPECT_FALSE(device->close());
    EXPECT_FALSE(device->close());
}

TEST_F(PtyTest, AWriteToAPeerThatStopsReadingGivesUpWithWhatItSent) {
    // One mebibyte is more than a pty queues, so with nobody reading the write has to stall
    // partway.
    Bytes big(1 << 20);
    // 251 does not divide the usual buffer sizes, so a lost or repeated block shifts the pattern:
    // the byte at 4096 is 80, not 0 as at the start.
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<unsigned char>(i % 251);
    std::uint32_t written = 0;
    device->setWriteTimeout(300);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(device->write(big.data(), static_cast<std::uint32_t>(big.size()), written));
    const auto waited = std::chrono::steady_clock::now() - start;
    ASSERT_GT(written, 0u);
    ASSERT_LT(written, big.size());
    // The timeout bounds the whole write, not each wait for room; a full queue is no
    // reason to give the session up. The deadline is counted in whole milliseconds, so it
    // may fall up to one millisecond short of the timeout.
    EXPECT_GE(waited, std::chrono::milliseconds(299));
    EXPECT_LT(waited, std::chrono::milliseconds(600));
    EXPECT_EQ(device->gone(), Gone::No);

    // What arrives must be exactly the prefix that `written` reports. Reading it also makes room
    // again, so the short write below can succeed on the same device.
    EXPECT_EQ(readMaster(written), Bytes(big.begin(), big.begin() + written));
    ASSERT_TRUE(device->write(big.data(), 10, written));
    EXPECT_EQ(readMaster(10), Bytes(big.begin(), big.begin() + 10));
}

} // namespace
