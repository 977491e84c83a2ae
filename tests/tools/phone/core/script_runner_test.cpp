/*
 * Runs parsed scripts against a clock that the test moves by hand and checks which keys were sent,
 * when, and in which state the script stands. Time and received commands go in through the Runner
 * below, which calls advance() after each, and keys come back through a callback that records
 * them. start() sets the moment from which the waits are counted. Steps that need no waiting run
 * within the same call, so one advance may send several keys.
 */
#include <gtest/gtest.h>
#include <phone_tool/script_parser.h>
#include <phone_tool/script_runner.h>

#include <string>
#include <vector>

namespace phone_tool {
namespace {

using State = ScriptRunner::State;

// A script runner over a parsed script, with a clock the test moves and a record of the
// keys it sent, each with the time it was sent.
class Runner {
public:
    // The callback keeps a pointer to this object and writes to its members, so a Runner must stay
    // where it was made.
    explicit Runner(const char* script)
        : runner_(parse(script), [this](PhoneKey key, bool pressed) {
              sent_.push_back(std::to_string(nowMs_) + " " + std::string(keyName(key)) +
                              (pressed ? " down" : " up"));
          }) {}

    static std::vector<ScriptStep> parse(const char* script) {
        ScriptParser::Result r = ScriptParser::parse(script);
        // A failed parse is reported without ending the function, since an ASSERT cannot be used
        // in one that returns a value.
        EXPECT_TRUE(r.ok()) << r.error;
        return r.steps;
    }

    void start() { runner_.start(nowMs_); }
    void at(std::int64_t ms) {
        // The clock moves before advance() runs, because keys sent during that call are stamped
        // with nowMs_.
        nowMs_ = ms;
        runner_.advance(ms);
    }
    void receive(const char* command) {
        runner_.commandReceived(command);
        // The command is handed over first and time advanced after it, at an unchanged clock, so
        // that an expect met by this command goes on at once.
        runner_.advance(nowMs_);
    }
    std::vector<std::string> sent() const { return sent_; }
    ScriptRunner& runner() { return runner_; }

private:
    // The time and the record are declared before runner_, so they exist before the callback can
    // be used and are destroyed after it.
    std::int64_t nowMs_ = 0;
    std::vector<std::string> sent_;
    ScriptRunner runner_;
};

using Sent = std::vector<std::string>;

TEST(ScriptRunner, HoldsAKeyForItsTimeAndWaitsBetweenSteps) {
    Runner r("press 2\nwait 100\nrelease 2\nhold 1 500\nquit");
    r.start();
    EXPECT_EQ(r.sent(), Sent({"0 2 down"}));
    EXPECT_EQ(r.runner().state(), State::Waiting);
    EXPECT_EQ(r.runner().deadlineMs(), 100);
    r.at(99);
    EXPECT_EQ(r.sent().size(), 1u);
    r.at(100);
    // At 100 the wait ends, 2 is released and the hold presses 1, all in one call. The hold then
    // ends at 100 + 500 = 600.
    EXPECT_EQ(r.sent(), Sent({"0 2 down", "100 2 up", "100 1 down"}));
    EXPECT_EQ(r.runner().deadlineMs(), 600);
    r.at(599);
    EXPECT_EQ(r.sent().size(), 3u);
    r.at(600);
    EXPECT_EQ(r.sent().back(), "600 1 up");
    // The script goes on to quit in the same call that released the key, without another tick.
    EXPECT_EQ(r.runner().state(), State::Quit);
    EXPECT_FALSE(r.runner().deadlineMs());
}

TEST(ScriptRunner, CountsWaitsFromTheScriptsOwnTimeSoLateTicksDoNotStretchIt) {
    Runner r("wait 100\npress 2\nwait 100\npress 3\nwait 100\npress 4");
    r.start();
    r.at(130); // late: the second wait still ends at 200, not 230
    EXPECT_EQ(r.runner().deadlineMs(), 200);
    r.at(350); // later still: both remaining waits have passed
    // Each key carries the time it was really sent, while the waits end at 100, 200 and 300 on the
    // script's own time. Both 3 and 4 therefore go out at 350.
    EXPECT_EQ(r.sent(), Sent({"130 2 down", "350 3 down", "350 4 down"}));
    EXPECT_EQ(r.runner().state(), State::Finished);
}

TEST(ScriptRunner, ExpectMatchesTheStartOfALineInOrderAndOnlyOnce) {
    Runner r("expect AT+CMER=3,2\npress 1\nexpect AT*EAID\nexpect AT*EAID\npress 2\nquit");
    // This line is kept although the script has not started. It must not satisfy the first expect
    // AT*EAID, because it came before the CMER line that is matched first.
    r.receive("AT*EAID=1,2,\"Bluetooth Car Speed=3\",100"); // before the script starts
    r.start();
    EXPECT_EQ(r.runner().state(), State::Expecting);
    // This differs from the expected text at the second parameter, so it does not match and the
    // script stays where it is.
    r.receive("AT+CMER=3,0,0,0,0");
    EXPECT_TRUE(r.sent().empty());
    r.receive("AT+CMER=3,2,0,0,0");
    EXPECT_EQ(r.sent(), Sent({"0 1 down"}));
    // The dialog line that came before the match was passed over with it.
    EXPECT_EQ(r.runner().state(), State::Expecting);
    r.receive("AT*EAID=1,2,\"Bluetooth Car Speed=1\",100");
    // One line serves one expect. The first AT*EAID step used it up, and the second waits for
    // another.
    EXPECT_EQ(r.runner().state(), State::Expecting);
    r.receive("AT*EAID=1,2,\"Bluetooth Car Speed=2\",100");
    EXPECT_EQ(r.sent(), Sent({"0 1 down", "0 2 down"}));
    EXPECT_EQ(r.runner().state(), State::Quit);
}

TEST(ScriptRunner, ExpectFindsALineThatCameDuringAWait) {
    // The command arrives at 500, before the expect begins at 1000. The expect looks back over
    // lines not yet used, so it is met at once and its 10 ms never matter.
    Runner r("wait 1000\nexpect AT+CMER 10\npress 1");
    r.start();
    r.at(500);
    r.receive("AT+CMER=3,2,0,0,0");
    r.at(1000);
    EXPECT_EQ(r.sent(), Sent({"1000 1 down"}));
    EXPECT_EQ(r.runner().state(), State::Finished);
}

TEST(ScriptRunner, AnExpectThatTimesOutFailsTheScript) {
    Runner r("wait 10\nexpect AT+CMER 2000\npress 1");
    r.start();
    r.at(10);
    // The timeout counts from when the expect began: 10 + 2000 = 2010. At 2009 it is still open,
    // and at 2010 it has failed.
    EXPECT_EQ(r.runner().deadlineMs(), 2010);
    r.receive("AT");
    r.at(2009);
    EXPECT_EQ(r.runner().state(), State::Expecting);
    r.at(2010);
    EXPECT_EQ(r.runner().state(), State::Failed);
    EXPECT_TRUE(r.runner().done());
    EXPECT_NE(r.runner().failure().find("line 2"), std::string::npos) << r.runner().failure();
    EXPECT_NE(r.runner().failure().find("AT+CMER"), std::string::npos);
    // A match after the timeout comes too late: the failed script stays stopped and sends no key.
    r.receive("AT+CMER=3,2");
    EXPECT_TRUE(r.sent().empty());
}

TEST(ScriptRunner, StepsAfterQuitNeverRun) {
    Runner r("press 1\nquit\npress 2");
    r.start();
    EXPECT_EQ(r.sent(), Sent({"0 1 down"}));
    EXPECT_EQ(r.runner().state(), State::Quit);
    // Time passing after quit must not wake the script, or the press behind it would be sent.
    r.at(10'000);
    EXPECT_EQ(r.sent().size(), 1u);
}

} // namespace
} // namespace phone_tool
