/*
 * Parses script texts into steps and compares the result whole, or expects an error that names the
 * line. A good script gives ok() and its steps; a mistake gives a line number, a message and no
 * steps at all. Comment lines and blank lines make no step but still count as lines.
 */
#include <gtest/gtest.h>
#include <phone_tool/script_parser.h>

#include <string>

namespace phone_tool {
namespace {

using Kind = ScriptStep::Kind;

// The defaults are what a parsed step holds in fields its command does not use. They matter
// because the test compares whole steps, so a stray key on a wait would fail it.
ScriptStep step(Kind kind, int line, PhoneKey key = PhoneKey::Digit0, std::int64_t ms = 0,
                std::string text = {}) {
    return ScriptStep{kind, line, key, ms, std::move(text)};
}

TEST(ScriptParser, ReadsEveryCommand) {
    const char* script = "# drive a little\n"
                         "\n"
                         "  expect AT+CMER=3,2\n"
                         "wait 250\r\n"
                         "press #\n"
                         "release #\n"
                         "hold 1 1500\n"
                         "\tHOLD Up 20\n"
                         "expect AT*EAID=1,2,\"Bluetooth Car Speed=3\",100 2000\n"
                         "expect Some text with spaces\n"
                         "expect 12345\n"
                         "quit";
    ScriptParser::Result r = ScriptParser::parse(script);
    ASSERT_TRUE(r.ok()) << r.error;
    const ScriptStep expected[] = {
        step(Kind::Expect, 3, PhoneKey::Digit0, ScriptParser::defaultExpectTimeoutMs,
             "AT+CMER=3,2"),
        step(Kind::Wait, 4, PhoneKey::Digit0, 250),
        step(Kind::Press, 5, PhoneKey::Hash),
        step(Kind::Release, 6, PhoneKey::Hash),
        step(Kind::Hold, 7, PhoneKey::Digit1, 1500),
        step(Kind::Hold, 8, PhoneKey::Up, 20),
        step(Kind::Expect, 9, PhoneKey::Digit0, 2000, "AT*EAID=1,2,\"Bluetooth Car Speed=3\",100"),
        step(Kind::Expect, 10, PhoneKey::Digit0, ScriptParser::defaultExpectTimeoutMs,
             "Some text with spaces"),
        step(Kind::Expect, 11, PhoneKey::Digit0, ScriptParser::defaultExpectTimeoutMs, "12345"),
        step(Kind::Quit, 12),
    };
    // The count has to agree before the loop, which indexes both lists by the same number.
    ASSERT_EQ(r.steps.size(), std::size(expected));
    for (std::size_t i = 0; i < r.steps.size(); ++i) {
        EXPECT_EQ(r.steps[i], expected[i]) << "step " << i;
    }
}

TEST(ScriptParser, RefusesMistakesNamingTheLine) {
    const struct {
        const char* script;
        int line;
        const char* says;
    } cases[] = {
        {"jump 1", 1, "unknown command 'jump'"},
        {"wait", 1, "wait"},
        {"wait -5", 1, "wait"},
        {"wait 1.5", 1, "wait"},
        {"wait 86400001", 1, "wait"},
        {"wait 10 20", 1, "wait"},
        {"\n\npress", 3, "press"},
        {"press 10", 1, "press"},
        {"release enter", 1, "release"},
        {"hold 1", 1, "hold"},
        {"hold 1 x", 1, "hold"},
        {"hold x 100", 1, "hold"},
        {"expect", 1, "expect"},
        {"expect AT 99999999999", 1, "expect"},
        {"quit now", 1, "quit"},
        {"press 1\n # fine\nwait 5\nfly", 4, "fly"},
    };
    for (const auto& c : cases) {
        ScriptParser::Result r = ScriptParser::parse(c.script);
        EXPECT_FALSE(r.ok()) << c.script;
        // One mistake discards the good steps before it too: in the last case two valid commands
        // come before "fly", and still none may be left to run.
        EXPECT_TRUE(r.steps.empty()) << c.script;
        EXPECT_EQ(r.errorLine, c.line) << c.script;
        EXPECT_NE(r.error.find("line " + std::to_string(c.line) + ": "), std::string::npos)
            << r.error;
        EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
    }
}

TEST(ScriptParser, AnEmptyScriptHasNoSteps) {
    // A script without commands is no mistake, whether it is empty, a bare line end, or comments
    // and blanks.
    for (const char* script : {"", "\n", "# nothing\n   \n"}) {
        ScriptParser::Result r = ScriptParser::parse(script);
        EXPECT_TRUE(r.ok());
        EXPECT_TRUE(r.steps.empty());
    }
}

} // namespace
} // namespace phone_tool
