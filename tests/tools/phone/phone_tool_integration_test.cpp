// The virtual phone as a program: started in script mode, reached through the port it
// publishes with plain termios, as deskcar reaches it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

// Runs the built phone as a child process and checks its port link, its replies, its log and its
// exit code. PhoneProcess starts the phone, gathers its two output streams on threads and reaps
// it; Terminal is the far end of the line. A typical test writes a script, starts the phone, waits
// for the link or a log event, exchanges bytes and then waits for the exit. The log is complete
// only after waitForExit has joined the readers, so checks on the whole log come after it. The
// fixture gives each test its own runtime directory.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How long to wait for the phone to start, answer or end: a guard against a hang only, since a
// cold start of Qt on a busy machine takes seconds.
constexpr auto patience = 30s;

// Reads until end of file or an error. On the non-blocking descriptor of Terminal that means "take
// what is there now": an empty line gives EAGAIN and so an empty string, not a wait.
std::string readAll(int fd) {
    std::string out;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
}

// The tool as a child process, with its own runtime directory, its log and its errors
// collected from pipes.
class PhoneProcess {
public:
    // The child ends with 127 if the program cannot be executed, and waitForExit then returns that
    // number. It leaves by _exit, so that no exit handlers or buffered output of the test program
    // run a second time.
    PhoneProcess(const fs::path& runtimeDir, const std::vector<std::string>& args,
                 const std::string& standardInput = {}) {
        int in[2], out[2], err[2];
        // Close-on-exec keeps these ends out of other phones started by the same test. The copies
        // dup2 makes on 0, 1 and 2 do not carry the flag, so they survive execve.
        EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            // The lengths include the equals sign, so only these exact names are dropped. The old
            // runtime directory must go, because a second entry of the same name would leave it
            // open which one counts.
            if (std::strncmp(*e, "XDG_RUNTIME_DIR=", 16) != 0 &&
                std::strncmp(*e, "DISPLAY=", 8) != 0) {
                env.emplace_back(*e);
            }
        }
        env.push_back("XDG_RUNTIME_DIR=" + runtimeDir.string());
        std::vector<std::string> argv = {DESKCAR_PHONE_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        // The pointers lead into the strings' own buffers, so argv and env must stay unchanged
        // until execve. The null at the end is how execve finds the end of an array.
        auto pointers = [](std::vector<std::string>& strings) {
            std::vector<char*> p;
            for (std::string& s : strings) {
                p.push_back(s.data());
            }
            p.push_back(nullptr);
            return p;
        };
        // Both arrays are ready before the fork. The readers of another phone may be running, and
        // a child forked from a threaded process must not allocate: a lock held by another thread
        // would never be released in it.
        std::vector<char*> argp = pointers(argv);
        std::vector<char*> envp = pointers(env);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) {
                ::close(fd);
            }
            ::execve(argp[0], argp.data(), envp.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        // Written before the readers start, so the text should be short enough to fit in the pipe.
        // Closing the write end afterwards gives the phone its end of input; with no text it sees
        // that at once.
        if (!standardInput.empty()) {
            EXPECT_EQ(::write(in[1], standardInput.data(), standardInput.size()),
                      static_cast<ssize_t>(standardInput.size()));
        }
        ::close(in[1]);
        // The phone blocks on a full pipe like any program; read its output as it comes.
        outReader_ = std::thread([this, fd = out[0]] { collect(fd, log_); });
        errReader_ = std::thread([this, fd = err[0]] { collect(fd, errors_); });
    }

    // A phone not yet reaped is killed, so a failed test leaves none running. Its death also
    // closes the pipes, which lets the readers finish. Once an exit code is known the pid may
    // belong to another process and must not be signalled.
    ~PhoneProcess() {
        if (!exitCode_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        joinReaders();
    }

    pid_t pid() const { return pid_; }

    // The log so far.
    std::string log() {
        // The copy is made under the lock, since the reader thread may be appending at the same
        // moment.
        std::lock_guard lock(mutex_);
        return log_;
    }
    std::string errors() {
        std::lock_guard lock(mutex_);
        return errors_;
    }

    // Searches the whole log each time, so an event written before the call counts too.
    bool waitForLog(const std::string& text) {
        for (auto end = Clock::now() + patience; Clock::now() < end;) {
            if (log().find(text) != std::string::npos) {
                return true;
            }
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    // Returns the exit status, or 128 plus the signal number: exit 3 gives 3, death by SIGKILL (9)
    // gives 137. A second call returns the stored code without waiting again. If patience runs out
    // the result is empty, which equals no number in a test.
    std::optional<int> waitForExit() {
        for (auto end = Clock::now() + patience; !exitCode_ && Clock::now() < end;) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            } else {
                std::this_thread::sleep_for(10ms);
            }
        }
        if (exitCode_) {
            joinReaders(); // its output ends with it
        }
        return exitCode_;
    }

private:
    // Called from both waitForExit and the destructor; the joinable check makes the second call do
    // nothing. A thread still joinable when destroyed would end the test program.
    void joinReaders() {
        for (std::thread* reader : {&outReader_, &errReader_}) {
            if (reader->joinable()) {
                reader->join();
            }
        }
    }

    void collect(int fd, std::string& into) {
        char buffer[4096];
        ssize_t n;
        // An interrupted read returns -1 and is tried again; the max below turns it into an append
        // of zero bytes. End of file or another error ends the loop.
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
            std::lock_guard lock(mutex_);
            into.append(buffer, static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
        }
        ::close(fd);
    }

    pid_t pid_ = -1;
    // Guards log_ and errors_, which the reader threads write while the test reads them.
    std::mutex mutex_;
    std::string log_;
    std::string errors_;
    std::thread outReader_;
    std::thread errReader_;
    // Empty until the child has been reaped; from then on pid_ is not used for signals or waits.
    std::optional<int> exitCode_;
};

// The other end of the line, opened as deskcar's serial backend opens a port.
class Terminal {
public:
    explicit Terminal(const fs::path& port) {
        // O_NOCTTY keeps the port from becoming the test's controlling terminal. O_NONBLOCK is
        // what lets readAll return when nothing is waiting.
        fd_ = ::open(port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        EXPECT_GE(fd_, 0) << port << ": " << std::strerror(errno);
        termios t{};
        // Raw mode turns off echo and the translation of carriage returns and line feeds, so the
        // tests can compare the bytes exactly as the phone sent them.
        if (fd_ >= 0 && ::tcgetattr(fd_, &t) == 0) {
            ::cfmakeraw(&t);
            ::tcsetattr(fd_, TCSANOW, &t);
        }
    }
    ~Terminal() { close(); }

    void close() {
        if (fd_ >= 0) {
            ::close(fd_);
            // Makes a second close harmless: a test may close early and the destructor still runs.
            fd_ = -1;
        }
    }

    // Returns when the terminal has taken all bytes, which does not yet mean that the phone has
    // read them. Replies that arrive meanwhile go into received_, where receiveUntil looks first.
    void send(std::string_view bytes) {
        while (!bytes.empty()) {
            ssize_t n = ::write(fd_, bytes.data(), bytes.size());
            if (n > 0) {
                bytes.remove_prefix(static_cast<std::size_t>(n));
            } else {
                // The phone answers while we write; keep reading so that neither side stalls.
                pollfd p{fd_, POLLIN | POLLOUT, 0};
                ::poll(&p, 1, 20);
                received_ += readAll(fd_);
            }
        }
    }

    // Everything received until `ending` has arrived (kept from earlier reads if need be),
    // and when its last byte came.
    std::string receiveUntil(std::string_view ending, Clock::time_point* lastByteAt = nullptr) {
        for (auto end = Clock::now() + patience; Clock::now() < end;) {
            std::size_t at = received_.find(ending);
            if (at != std::string::npos) {
                // Cuts after the first match and keeps the rest for the next call. With
                // "OK\r\n\r\n+CKEV" waiting and "OK\r\n" asked for, "\r\n+CKEV" stays behind.
                std::string out = received_.substr(0, at + ending.size());
                received_.erase(0, at + ending.size());
                return out;
            }
            pollfd p{fd_, POLLIN, 0};
            ::poll(&p, 1, 20);
            std::string more = readAll(fd_);
            if (!more.empty()) {
                received_ += more;
                lastByteAt_ = Clock::now();
                if (lastByteAt) {
                    *lastByteAt = lastByteAt_;
                }
            }
        }
        // Fails the test but does not stop it; the caller goes on with an empty string.
        ADD_FAILURE() << "nothing ending with the expected text; received so far: " << received_;
        return {};
    }

private:
    int fd_ = -1;
    std::string received_;
    Clock::time_point lastByteAt_;
};

bool waitUntilExists(const fs::path& path) {
    for (auto end = Clock::now() + patience; Clock::now() < end;) {
        // Looks at the link itself and not at its target, so a dangling link counts as well. Where
        // a test puts a link there beforehand, it has to wait for a log event instead.
        if (fs::is_symlink(path)) {
            return true;
        }
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    // Moves on by one character after a match, so overlapping matches would count separately: "aa"
    // is found twice in "aaa".
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

class PhoneTool : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this has to be an array and not a
        // pointer to a literal.
        char name[] = "/tmp/deskcar-phone-test.XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        runtime_ = name;
        // Only the path is set here. The directory is left for the phone to make, so a test can
        // check that a refused start did not create it.
        ports_ = runtime_ / "deskcar" / "ports";
    }
    void TearDown() override { fs::remove_all(runtime_); }

    fs::path script(const std::string& text) {
        fs::path path = runtime_ / ("script" + std::to_string(++scripts_) + ".txt");
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before a phone opens it.
        std::ofstream(path) << text;
        return path;
    }
    // The ports directory as the tool makes it, for tests that put something there first.
    void makePortsDirectory() {
        // The umask decides the mode of new directories, so both levels are set to owner-only
        // (0700) afterwards.
        fs::create_directories(ports_);
        fs::permissions(runtime_ / "deskcar", fs::perms::owner_all);
        fs::permissions(ports_, fs::perms::owner_all);
    }

    fs::path runtime_;
    fs::path ports_;
    int scripts_ = 0;
};

// Sent in this order. The last one meets the script's expect, so the key reports start only after
// it.
const char* const handshake[] = {"AT*EAM=\"Ruvelta\"", "AT*EAID=1,2,\"Bluetooth Car Speed=3\",100",
                                 "AT+CMER=3,2,0,0,0"};

class PhoneToolOutput : public PhoneTool, public ::testing::WithParamInterface<bool> {};

TEST_P(PhoneToolOutput, AnswersTheHandshakeAndReportsKeys) {
    const bool burst = GetParam();
    const std::string keys = "expect AT+CMER=3,2\n"
                             "press 1\nrelease 1\npress up\nrelease up\npress joy\nrelease joy\n"
                             "quit\n";
    std::vector<std::string> args = {"--port", "COM4", "--script"};
    // The paced run reads its script from a file, the burst run from standard input.
    args.push_back(burst ? "-" : script(keys).string());
    if (burst) {
        args.push_back("--burst");
    }
    PhoneProcess phone(runtime_, args, burst ? keys : std::string());
    ASSERT_TRUE(waitUntilExists(ports_ / "COM4")) << phone.errors();
    Terminal line(ports_ / "COM4");

    for (int i = 0; i < 2; ++i) {
        line.send(std::string(handshake[i]) + "\r");
        // The phone echoes the command with its carriage return and then sends its own
        // "\r\nOK\r\n", hence two carriage returns in a row.
        EXPECT_EQ(line.receiveUntil("OK\r\n"), std::string(handshake[i]) + "\r\r\nOK\r\n");
    }
    // Three keys, pressed (1) and released (0), make six reports. The comma is no hex digit, so it
    // ends the \x14 escape before it.
    const std::string reports = "\r\n+CKEV: 1,1\r\n\r\n+CKEV: 1,0\r\n"
                                "\r\n+CKEV: \x1b\x14,1\r\n\r\n+CKEV: \x1b\x14,0\r\n"
                                "\r\n+CKEV: :J,1\r\n\r\n+CKEV: :J,0\r\n";
    const std::string expected = std::string(handshake[2]) + "\r\r\nOK\r\n" + reports;
    Clock::time_point sent = Clock::now();
    line.send(std::string(handshake[2]) + "\r");
    Clock::time_point lastByte;
    EXPECT_EQ(line.receiveUntil(":J,0\r\n", &lastByte), expected);
    if (!burst) {
        // Nothing can make a 9600 baud line faster: every byte takes 1.04 ms.
        auto lineTime = std::chrono::microseconds((expected.size() - 1) * 10'000'000 / 9600);
        // Worked through: the answer is 24 bytes and the six reports 88, so 112 in all. 111 bytes
        // of ten bits at 9600 baud take 115,625 microseconds, about 0.12 s. Only a lower bound is
        // checked, as a busy machine may be slower.
        EXPECT_GE(lastByte - sent, lineTime);
    }

    EXPECT_EQ(phone.waitForExit(), 0) << phone.errors();
    // symlink_status does not follow the link. A plain exists would also be false for a link left
    // dangling, and would miss a leftover.
    EXPECT_FALSE(fs::exists(fs::symlink_status(ports_ / "COM4")));
    EXPECT_FALSE(fs::exists(ports_ / ".COM4.lock"));

    // log() returns a copy; binding it to a const reference keeps that copy alive to the end of
    // the test.
    const std::string& log = phone.log();
    EXPECT_NE(log.find(burst ? R"("output":"burst")" : R"("output":"paced")"), std::string::npos);
    for (const char* raw : {R"("raw":"AT*EAM=\"Ruvelta\"\r","result":"OK")",
                            R"("raw":"AT*EAID=1,2,\"Bluetooth Car Speed=3\",100\r","result":"OK")",
                            R"("raw":"AT+CMER=3,2,0,0,0\r","result":"OK")"}) {
        EXPECT_EQ(count(log, raw), 1u) << raw << "\n" << log;
    }
    EXPECT_EQ(count(log, R"("event":"command")"), 3u);
    // Two for each of the three keys: both the press and the release were delivered.
    EXPECT_EQ(count(log, R"("sent":true)"), 6u);
    EXPECT_NE(
        log.find(
            R"("key":"up","pressed":true,"sent":true,"report":"\r\n+CKEV: \u001b\u0014,1\r\n")"),
        std::string::npos)
        << log;
    EXPECT_NE(log.find(R"("event":"stopped","exit_code":0)"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(PacedAndBurst, PhoneToolOutput, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Burst" : "Paced"; });

class PhoneToolSignal : public PhoneTool, public ::testing::WithParamInterface<int> {};

TEST_P(PhoneToolSignal, RemovesItsPortWhenStopped) {
    // The long wait keeps the phone running until the signal comes, so the script cannot end it
    // first.
    PhoneProcess phone(runtime_, {"--script", script("wait 60000\n").string()});
    ASSERT_TRUE(waitUntilExists(ports_ / "COM1")) << phone.errors();
    ASSERT_TRUE(phone.waitForLog(R"("event":"script_started")"));
    ::kill(phone.pid(), GetParam());
    // 0 means the phone caught the signal and ended by itself. Killed by it, the result would be
    // 128 plus its number, such as 143 for SIGTERM (15).
    EXPECT_EQ(phone.waitForExit(), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(ports_ / "COM1")));
    EXPECT_FALSE(fs::exists(ports_ / ".COM1.lock"));
    EXPECT_NE(phone.log().find(R"("event":"signal","signal":)" + std::to_string(GetParam())),
              std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Signals, PhoneToolSignal, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& info) {
                             return info.param == SIGINT    ? "Interrupt"
                                    : info.param == SIGTERM ? "Terminate"
                                                            : "HangUp";
                         });

TEST_F(PhoneTool, LeavesAPortThatIsNotItsOwnAlone) {
    makePortsDirectory();
    PhoneProcess first(runtime_, {"--port", "COM9", "--script", script("wait 60000\n").string()});
    ASSERT_TRUE(waitUntilExists(ports_ / "COM9")) << first.errors();
    // Remembered so that the end of the test can tell that the second phone did not swap the link.
    const fs::path firstDevice = fs::read_symlink(ports_ / "COM9");

    // COM8 is a link to something that is no phone's terminal, COM7 a plain file: two more ways
    // for a name to be taken.
    fs::create_symlink("/dev/null", ports_ / "COM8");
    std::ofstream(ports_ / "COM7") << "not a link";
    const struct {
        const char* port;
        const char* says;
    } cases[] = {
        {"COM9", "already published by another virtual phone"},
        {"COM8", "points at /dev/null"},
        {"COM7", "is not a link"},
    };
    for (const auto& c : cases) {
        PhoneProcess second(runtime_, {"--port", c.port, "--script", script("quit\n").string()});
        // A port that is taken has its own exit code, 3; a mistake in the arguments gives 2 and a
        // failed script 1.
        EXPECT_EQ(second.waitForExit(), 3) << c.port;
        EXPECT_NE(second.errors().find(c.says), std::string::npos) << second.errors();
        EXPECT_TRUE(second.log().empty()) << second.log();
    }
    EXPECT_EQ(fs::read_symlink(ports_ / "COM9"), firstDevice);
    EXPECT_EQ(fs::read_symlink(ports_ / "COM8"), "/dev/null");
    EXPECT_TRUE(fs::is_regular_file(ports_ / "COM7"));
}

TEST_F(PhoneTool, ReplacesALinkThatAKilledPhoneLeftBehind) {
    makePortsDirectory();
    fs::create_symlink("/dev/pts/999999", ports_ / "COM6");
    PhoneProcess phone(runtime_, {"--port", "COM6", "--script", script("wait 60000\n").string()});
    // The link was there before the phone, so waiting for the link would return at once; the log
    // event shows that the phone has taken over.
    ASSERT_TRUE(phone.waitForLog(R"("event":"started")")) << phone.errors();
    EXPECT_NE(fs::read_symlink(ports_ / "COM6"), "/dev/pts/999999");
    Terminal line(ports_ / "COM6");
    line.send("AT\r");
    EXPECT_EQ(line.receiveUntil("OK\r\n"), "AT\r\r\nOK\r\n");

    // A phone killed outright leaves its link; the next phone takes the port over.
    ::kill(phone.pid(), SIGKILL);
    // SIGKILL cannot be caught, so the phone has no chance to clean up. Waiting here makes sure it
    // is gone before the link is checked and the next phone starts.
    phone.waitForExit();
    line.close();
    ASSERT_TRUE(fs::is_symlink(ports_ / "COM6"));
    PhoneProcess next(runtime_, {"--port", "COM6", "--script", script("wait 60000\n").string()});
    ASSERT_TRUE(next.waitForLog(R"("event":"started")")) << next.errors();
}

TEST_F(PhoneTool, RefusesMistakesBeforePublishingAnything) {
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"--script", script("press 1\nwait soon\n").string()}, "line 2: wait"},
        {{"--script", (runtime_ / "missing.txt").string()}, "cannot read the script"},
        {{"--port", "COM0", "--script", script("quit\n").string()}, "not a port name"},
        {{"--port", "../COM1", "--script", script("quit\n").string()}, "not a port name"},
        {{"--port", "COM16", "--script", script("quit\n").string()}, "not a port name"},
    };
    for (const auto& c : cases) {
        PhoneProcess phone(runtime_, c.args);
        EXPECT_EQ(phone.waitForExit(), 2);
        EXPECT_NE(phone.errors().find(c.says), std::string::npos) << phone.errors();
    }
    // Not even the directory was made, in any of the cases above.
    EXPECT_FALSE(fs::exists(ports_));
}

TEST_F(PhoneTool, AnExpectThatTimesOutFailsTheRun) {
    PhoneProcess phone(runtime_, {"--script", script("expect AT+NEVER 200\npress 1\n").string()});
    EXPECT_EQ(phone.waitForExit(), 1);
    EXPECT_NE(phone.errors().find("line 1"), std::string::npos) << phone.errors();
    EXPECT_NE(phone.log().find(R"("event":"script_failed")"), std::string::npos);
    // The script stops at the failed expect, so the press after it leaves no key event.
    EXPECT_EQ(phone.log().find(R"("event":"key")"), std::string::npos);
    EXPECT_FALSE(fs::exists(fs::symlink_status(ports_ / "COM1")));
}

TEST_F(PhoneTool, FollowsTheOtherSideClosingAndOpeningThePort) {
    // The wait gives the test time to close its end before key 5 is pressed. The second expect
    // holds key 6 back until the port is open again.
    PhoneProcess phone(runtime_, {"--script", script("expect AT+CMER=3,2\n"
                                                     "wait 300\n"
                                                     "press 5\n"
                                                     "expect AT+CGMI\n"
                                                     "press 6\n"
                                                     "quit\n")
                                                  .string()});
    ASSERT_TRUE(waitUntilExists(ports_ / "COM1")) << phone.errors();
    {
        Terminal line(ports_ / "COM1");
        line.send("AT+CMER=3,2,0,0,0\r");
        line.receiveUntil("OK\r\n");
    }
    ASSERT_TRUE(phone.waitForLog(R"("event":"disconnected")"));
    // No one listens: the key is not sent, and does not wait for the next one to open.
    ASSERT_TRUE(phone.waitForLog(R"("key":"5","pressed":true,"sent":false)"));
    Terminal line(ports_ / "COM1");
    line.send("AT+CGMI\r");
    // The comparison covers all bytes since the port was opened again, so a late report of key 5
    // would show up here.
    EXPECT_EQ(line.receiveUntil("+CKEV: 6,1\r\n"),
              "AT+CGMI\r\r\ndeskcar\r\n\r\nOK\r\n\r\n+CKEV: 6,1\r\n");
    EXPECT_EQ(phone.waitForExit(), 0);
    EXPECT_EQ(count(phone.log(), R"("event":"connected")"), 2u);
}

TEST_F(PhoneTool, APeerThatDiedHoldingThePortDoesNotKeepTheNextOneOut) {
    PhoneProcess phone(runtime_, {"--script", script("expect AT+CGMI 20000\nquit\n").string()});
    ASSERT_TRUE(waitUntilExists(ports_ / "COM1")) << phone.errors();
    // A holder in exclusive mode, as deskcar holds its port, killed before it could let go.
    const pid_t holder = ::fork();
    if (holder == 0) {
        const int fd = ::open((ports_ / "COM1").c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        // In exclusive mode further opens fail with EBUSY, except for root. Exit 1 tells the test
        // that the holder never got that far.
        if (fd < 0 || ::ioctl(fd, TIOCEXCL) != 0) {
            ::_exit(1);
        }
        // Long enough for the phone to see it connected, as a session of deskcar's is.
        ::usleep(300'000);
        ::kill(::getpid(), SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);
    // Only the kill at the end of the child ends it by signal; a failed open or ioctl would have
    // been a normal exit.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the holder could not take the port";
    // Root clears the mode; anyone else gets a new terminal.
    ASSERT_TRUE(
        phone.waitForLog(::geteuid() == 0 ? R"("event":"released")" : R"("event":"renewed")"))
        << phone.log();
    // Root is let in whatever the mode, so look at the mode too.
    const fs::path port = ports_ / "COM1";
    int fd = -1;
    for (auto end = Clock::now() + patience; fd < 0 && Clock::now() < end;) {
        fd = ::open(port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            std::this_thread::sleep_for(10ms);
        }
    }
    ASSERT_GE(fd, 0) << std::strerror(errno);
    // Starts at a value that is neither on nor off, so that 0 can only come from the ioctl.
    int exclusive = -1;
    EXPECT_EQ(::ioctl(fd, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
    ::close(fd);
    Terminal line(port);
    line.send("AT+CGMI\r");
    line.receiveUntil("OK\r\n");
    EXPECT_EQ(phone.waitForExit(), 0) << phone.errors();
}

TEST_F(PhoneTool, NothingItReceivesStopsIt) {
    PhoneProcess phone(runtime_,
                       {"--burst", "--script", script("expect AT+CGMM 20000\nquit\n").string()});
    ASSERT_TRUE(waitUntilExists(ports_ / "COM1")) << phone.errors();
    Terminal line(ports_ / "COM1");

    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 random(11);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string garbage(200'000, '\0');
    for (std::size_t i = 0; i < garbage.size(); ++i) {
        // One very long line first, then short lines of anything.
        char c = static_cast<char>(byte(random));
        // Line ends within the first 150,000 bytes become 'x', which makes them one unbroken line;
        // after that the bytes are left as they come.
        garbage[i] = i < 150'000 && (c == '\r' || c == '\n') ? 'x' : c;
    }
    line.send(garbage);
    // The first carriage return ends whatever line the garbage left open. ATE0 then turns the echo
    // off, so the answer to the last command comes without it.
    line.send("\rATE0\rAT+CGMM\r");
    line.receiveUntil("\r\ndeskcar-phone\r\n\r\nOK\r\n");
    EXPECT_EQ(phone.waitForExit(), 0) << phone.errors();
    // Only the first digits are matched, because the long line runs on to the first line end after
    // byte 150,000: a length of 150,123 would fit.
    EXPECT_NE(phone.log().find(R"("event":"dropped","length":150)"), std::string::npos);
}

// A short command padded with a megabyte of line feeds: dropped as an overlong line, and the log
// tells its length, never the line itself.
TEST_F(PhoneTool, LogsALinePaddedWithLineFeedsByItsLengthAlone) {
    PhoneProcess phone(runtime_,
                       {"--burst", "--script", script("expect AT+CGMM 20000\nquit\n").string()});
    ASSERT_TRUE(waitUntilExists(ports_ / "COM1")) << phone.errors();
    Terminal line(ports_ / "COM1");
    // 2 + 498 + 1,048,576 makes 1,049,076 bytes. The log must give that number, so the line feeds
    // count and the carriage return that ends the line does not.
    const std::string padded = "AT" + std::string(498, 'A') + std::string(1 << 20, '\n');
    line.send(padded + "\rATE0\rAT+CGMM\r");
    line.receiveUntil("\r\ndeskcar-phone\r\n\r\nOK\r\n");
    EXPECT_EQ(phone.waitForExit(), 0) << phone.errors();
    const std::string log = phone.log();
    EXPECT_NE(log.find(R"("event":"dropped","length":)" + std::to_string(padded.size())),
              std::string::npos);
    // 64 KiB is far below the megabyte sent, so the line itself cannot be in the log.
    EXPECT_LT(log.size(), 64u * 1024u);
}

} // namespace
