/*
 * Feeds command bytes to an AtInterpreter and checks what comes back: the reply text, a record of
 * each finished line, and the state the commands leave behind. Bytes go in through receive(),
 * which may finish several lines in one call or none, since only a carriage return ends a line.
 * The table tests build a new interpreter for each case, so no setting leaks into the next, while
 * others keep one interpreter to see what a later line inherits. Echo starts on, so an expected
 * reply begins with the command itself unless quiet() made the interpreter.
 */
#include <gtest/gtest.h>
#include <phone_tool/at_interpreter.h>

#include <random>
#include <string>
#include <vector>

namespace phone_tool {
namespace {

using Outcome = AtInterpreter::Outcome;

// Makes a single receive() call and drops the line records, for tests that compare reply text
// alone.
std::string allReplies(AtInterpreter& at, std::string_view bytes) {
    return at.receive(bytes).reply;
}

// Echo off, so that a reply holds only what the command answered.
AtInterpreter quiet() {
    AtInterpreter at;
    // The answer to ATE0, its own echo included, is discarded here, so the caller's first reply
    // starts clean.
    at.receive("ATE0\r");
    return at;
}

TEST(AtInterpreter, AnswersTheHandshakeWithEchoAndOk) {
    AtInterpreter at;
    const std::string handshake[] = {
        "AT*EAM=\"Ruvelta\"", "AT*EAID=1,2,\"Bluetooth Car Speed=3\",100", "AT+CMER=3,2,0,0,0"};
    for (const std::string& command : handshake) {
        AtInterpreter::Result r = at.receive(command + "\r");
        // The echo carries the command's closing CR and the result code opens with its own CR LF,
        // which is why two CRs stand in a row before OK. The record's raw text keeps the CR, its
        // command text does not.
        EXPECT_EQ(r.reply, command + "\r\r\nOK\r\n");
        ASSERT_EQ(r.lines.size(), 1u);
        EXPECT_EQ(r.lines[0].raw, command + "\r");
        EXPECT_EQ(r.lines[0].command, command);
        EXPECT_EQ(r.lines[0].outcome, Outcome::Ok);
    }
    EXPECT_EQ(at.menuEntry(), "Ruvelta");
    EXPECT_EQ(at.dialogText(), "Bluetooth Car Speed=3");
    EXPECT_TRUE(at.keypadReporting());

    at.receive("AT*EAID=1,2,\"Bluetooth Car Speed=1\",100\r");
    EXPECT_EQ(at.dialogText(), "Bluetooth Car Speed=1");
}

TEST(AtInterpreter, AnswersEachCommandWithItsResultCode) {
    const std::string ok = "\r\nOK\r\n";
    const std::string error = "\r\nERROR\r\n";
    // The accepted rows show that lower case and blanks between the parts are allowed. The +CMER
    // errors follow the ranges its own =? reply lists: 4 is beyond (0-3), a second value of 3 is
    // beyond (0-2), and a sixth value has no place. String arguments need both quotes and nothing
    // after the closing one.
    const struct {
        const char* command;
        std::string reply;
    } cases[] = {
        {"AT", ok},
        {"at", ok},
        {"ATE0", ok},
        {"ATZ", ok},
        {"AT+CKPD=\"1\"", ok},
        {"AT+CSCS=\"IRA\"", ok},
        {"AT+CSCS?", "\r\n+CSCS: \"GSM\"\r\n" + ok},
        {"AT+CGMI", "\r\ndeskcar\r\n" + ok},
        {"AT+CGMM", "\r\ndeskcar-phone\r\n" + ok},
        {"AT+CMER?", "\r\n+CMER: 0,0,0,0,0\r\n" + ok},
        {"AT+CMER=?", "\r\n+CMER: (0-3),(0-2),(0-2),(0-2),(0,1)\r\n" + ok},
        {"AT*EAM=?", ok},
        {"AT + CMER = 3 , 2", ok},
        // Unknown and malformed commands.
        {"ATX", error},
        {"AT+FOO", error},
        {"AT+CGMI=1", error},
        {"HELLO", error},
        {"A", error},
        {"AT*EAM=Ruvelta", error},
        {"AT*EAM=\"Ruvelta", error},
        {"AT*EAM=\"a\"b", error},
        {"AT*EAM", error},
        {"AT*EAID=1,2,100", error},
        {"AT+CMER=4,2", error},
        {"AT+CMER=3,3", error},
        {"AT+CMER=3,2,0,0,0,0", error},
        {"AT+CMER=3,\"2\"", error},
        {"AT+CMER=3,2;", error},
        {"AT+CMER=9999999999", error},
        {"AT+CSCS=\"KLINGON\"", error},
        {"AT+CSCS=GSM", error},
    };
    for (const auto& c : cases) {
        AtInterpreter at = quiet();
        EXPECT_EQ(allReplies(at, std::string(c.command) + "\r"), c.reply) << c.command;
    }
}

TEST(AtInterpreter, KeypadReportingFollowsModeAndKeypadSetting) {
    // Reporting needs a nonzero mode and a nonzero keypad setting together. A value left out keeps
    // its earlier setting: after 3,2 the command "AT+CMER=,0" leaves mode 3 but clears the keypad
    // setting, so reporting stops, while "AT+CMER=1" changes the mode and keeps the 2, so it goes
    // on.
    const struct {
        std::vector<const char*> commands;
        bool reporting;
    } cases[] = {
        {{}, false},
        {{"AT+CMER=3,2,0,0,0"}, true},
        {{"AT+CMER=3,1,0,0,0"}, true},
        {{"AT+CMER=3,0,0,0,0"}, false},
        {{"AT+CMER=0,2,0,0,0"}, false},
        {{"AT+CMER=3,2", "AT+CMER=,0"}, false},
        {{"AT+CMER=3,2", "AT+CMER=1"}, true},
        {{"AT+CMER=3,2", "AT+CMER=3,2,7"}, true}, // a rejected command changes nothing
        {{"AT+CMER=3,2", "ATZ"}, false},
    };
    for (const auto& c : cases) {
        AtInterpreter at;
        std::string trail;
        for (const char* command : c.commands) {
            at.receive(std::string(command) + "\r");
            trail += std::string(command) + " ";
        }
        EXPECT_EQ(at.keypadReporting(), c.reporting) << trail;
    }
}

TEST(AtInterpreter, EchoesUntilAskedNotTo) {
    AtInterpreter at;
    EXPECT_EQ(allReplies(at, "AT\r"), "AT\r\r\nOK\r\n");
    // The command that turns echo off is still echoed: its characters came first.
    EXPECT_EQ(allReplies(at, "ATE0\r"), "ATE0\r\r\nOK\r\n");
    EXPECT_EQ(allReplies(at, "AT\r"), "\r\nOK\r\n");
    // Echo is decided as characters arrive, so ATE1 itself comes back without an echo and the next
    // command is the first to show one.
    EXPECT_EQ(allReplies(at, "ATE1\r"), "\r\nOK\r\n");
    EXPECT_EQ(allReplies(at, "AT\r"), "AT\r\r\nOK\r\n");
    // ATZ has to find echo off, or the check could not tell a reset from a setting nobody changed.
    at.receive("ATE0\r");
    at.receive("ATZ\r");
    EXPECT_TRUE(at.echo());
}

TEST(AtInterpreter, FramesLinesByCarriageReturnWhateverTheChunks) {
    // Four CRs make four lines: AT, then +CMER with a stray LF before it, then the unknown ATX,
    // and last an empty line, which is recorded as ignored.
    const std::string stream = "AT\r\nAT+CMER=3,2,0,0,0\rATX\r\r";
    AtInterpreter whole;
    AtInterpreter::Result once = whole.receive(stream);

    AtInterpreter bytewise;
    std::string reply;
    std::vector<AtInterpreter::Line> lines;
    // With one byte a call, the interpreter must carry the unfinished line from call to call.
    // Replies and records are joined here and must equal those of the single call.
    for (char c : stream) {
        AtInterpreter::Result r = bytewise.receive(std::string_view(&c, 1));
        reply += r.reply;
        lines.insert(lines.end(), r.lines.begin(), r.lines.end());
    }
    EXPECT_EQ(reply, once.reply);
    ASSERT_EQ(lines.size(), once.lines.size());

    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].command, "AT");
    // The LF after a CR is ignored, but the raw text shows where it came.
    EXPECT_EQ(lines[1].raw, "\nAT+CMER=3,2,0,0,0\r");
    EXPECT_EQ(lines[1].command, "AT+CMER=3,2,0,0,0");
    EXPECT_EQ(lines[1].outcome, Outcome::Ok);
    EXPECT_EQ(lines[2].outcome, Outcome::Error);
    EXPECT_EQ(lines[3].outcome, Outcome::Ignored);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].raw, once.lines[i].raw);
        EXPECT_EQ(lines[i].outcome, once.lines[i].outcome);
    }
    EXPECT_TRUE(bytewise.keypadReporting());
}

TEST(AtInterpreter, DropsOverlongLinesUnansweredAndGoesOn) {
    AtInterpreter at;
    // AT*EAM=" is 8 characters and the closing quote one more, so maxLineLength - 9 letters fill
    // the line exactly to the bound. The CR is not counted.
    const std::string longest =
        "AT*EAM=\"" + std::string(AtInterpreter::maxLineLength - 9, 'x') + "\"";
    ASSERT_EQ(longest.size(), AtInterpreter::maxLineLength);
    AtInterpreter::Result fits = at.receive(longest + "\r");
    EXPECT_EQ(fits.lines.at(0).outcome, Outcome::Ok);
    EXPECT_EQ(at.menuEntry().size(), AtInterpreter::maxLineLength - 9);

    const std::string overlong = "AT*EAM=\"" + std::string(100'000, 'y') + "\"";
    AtInterpreter::Result dropped = at.receive(overlong + "\r");
    ASSERT_EQ(dropped.lines.size(), 1u);
    EXPECT_EQ(dropped.lines[0].outcome, Outcome::Dropped);
    // The length still counts all 100,009 characters, although the raw text is cut at the bound,
    // with one place more for the CR.
    EXPECT_EQ(dropped.lines[0].length, overlong.size());
    EXPECT_LE(dropped.lines[0].raw.size(), AtInterpreter::maxLineLength + 1);
    // The echo stops where the line stops counting, and no result code follows.
    EXPECT_EQ(dropped.reply, overlong.substr(0, AtInterpreter::maxLineLength));
    EXPECT_EQ(at.menuEntry().size(), AtInterpreter::maxLineLength - 9);

    EXPECT_EQ(allReplies(at, "AT\r"), "AT\r\r\nOK\r\n");
}

// Line feeds carry no meaning on a command line, but they are bytes the line holds: a short
// command padded with them is an overlong line like any other.
TEST(AtInterpreter, CountsLineFeedsTowardTheBound) {
    // One LF in front uses up one place, so the longest name that still fits shrinks from
    // maxLineLength - 9 to maxLineLength - 10. In the last row the text is 500 characters and a
    // million line feeds push it over the bound.
    const struct {
        std::string line;
        Outcome outcome;
    } cases[] = {
        {"\n" + std::string("AT*EAM=\"") + std::string(AtInterpreter::maxLineLength - 10, 'x') +
             "\"",
         Outcome::Ok},
        {"\n" + std::string("AT*EAM=\"") + std::string(AtInterpreter::maxLineLength - 9, 'x') +
             "\"",
         Outcome::Dropped},
        {"AT" + std::string(AtInterpreter::maxLineLength - 2, '\n'), Outcome::Ok},
        {"AT" + std::string(AtInterpreter::maxLineLength - 1, '\n'), Outcome::Dropped},
        {"AT" + std::string(498, 'A') + std::string(1 << 20, '\n'), Outcome::Dropped},
    };
    for (const auto& c : cases) {
        AtInterpreter at = quiet();
        AtInterpreter::Result r = at.receive(c.line + "\r");
        ASSERT_EQ(r.lines.size(), 1u) << c.line.size();
        EXPECT_EQ(r.lines[0].outcome, c.outcome) << c.line.size();
        EXPECT_EQ(r.lines[0].length, c.line.size());
        EXPECT_LE(r.lines[0].raw.size(), AtInterpreter::maxLineLength + 1) << c.line.size();
        if (c.outcome == Outcome::Dropped) {
            EXPECT_EQ(r.reply, "") << c.line.size();
        }
    }
}

TEST(AtInterpreter, ForgetsAnUnfinishedLine) {
    AtInterpreter at = quiet();
    // Were this half command kept, the next line would read AT+CMER=3,AT and its record would not
    // hold a plain AT.
    at.receive("AT+CMER=3,");
    at.discardPartialLine();
    AtInterpreter::Result r = at.receive("AT\r");
    EXPECT_EQ(r.lines.at(0).command, "AT");
    EXPECT_FALSE(at.keypadReporting());
}

TEST(AtInterpreter, SurvivesArbitraryBytes) {
    // The fixed seed repeats the run on a given standard library. One interpreter takes all the
    // rounds, so a line may begin in one chunk and end in a later one.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> chunk(1, 700);
    AtInterpreter at;
    for (int round = 0; round < 2000; ++round) {
        std::string bytes(static_cast<std::size_t>(chunk(random)), '\0');
        for (char& c : bytes) {
            // Plenty of the characters that steer the parser.
            int b = byte(random);
            // Values below 40 pick from the 13 characters instead of standing for themselves: 39 %
            // 13 is 0, a CR, and 28 % 13 is 2, an LF. CR is listed twice, so lines end more often.
            c = b < 40 ? "\r\r\n\"\",,=?AT+*"[b % 13] : static_cast<char>(b);
        }
        AtInterpreter::Result r = at.receive(bytes);
        for (const AtInterpreter::Line& line : r.lines) {
            EXPECT_EQ(line.raw.back(), '\r');
            EXPECT_LE(line.command.size(), AtInterpreter::maxLineLength);
        }
        EXPECT_LE(at.menuEntry().size(), AtInterpreter::maxLineLength);
    }
    // The first CR closes whatever line the random bytes left open, and ATE1 undoes an ATE0 they
    // may have formed, so the last check starts from a known state.
    at.receive("\rATE1\r");
    EXPECT_EQ(allReplies(at, "AT\r"), "AT\r\r\nOK\r\n");
}

} // namespace
} // namespace phone_tool
