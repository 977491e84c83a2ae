// deskcar-phone's command line: what each runs, and what is refused before anything starts.
#include <gtest/gtest.h>
#include <phone_tool/command_line.h>

#include <string>
#include <vector>

namespace phone_tool {
namespace {

using Action = CommandLine::Action;

// Feeds argument lists to CommandLine::parse and checks the action, settings and text it returns,
// without starting the phone. The helper puts the program name in front, where argv would have it,
// so a test lists only the words after it. The tests pin the defaults, then the settings of a full
// line, then help and version, then refusals. Refusal texts are compared whole, help and version
// texts only in part.
CommandLine parse(const std::vector<const char*>& words) {
    QStringList arguments{"deskcar-phone"};
    for (const char* word : words) {
        arguments << QString::fromUtf8(word);
    }
    return CommandLine::parse(arguments);
}

TEST(CommandLine, ReadsWhatToRun) {
    CommandLine plain = parse({});
    EXPECT_EQ(plain.action, Action::Run);
    EXPECT_EQ(plain.port, "COM1");
    EXPECT_FALSE(plain.burst);
    EXPECT_FALSE(plain.script);
    EXPECT_FALSE(plain.web);
    EXPECT_FALSE(plain.webOptions.listen);
    // -1 can never be an open descriptor, so it can stand for "none given".
    EXPECT_EQ(plain.webOptions.addressFd, -1);

    // Both spellings are covered: --script=- joins its value, the others take the next word. The
    // brackets keep the colons of the IPv6 address apart from the one before the port, so 8080 is
    // the port.
    CommandLine full = parse({"--port", "COM15", "--burst", "--script=-", "--web", "--listen",
                              "[::1]:8080", "--print-address", "3"});
    EXPECT_EQ(full.action, Action::Run) << full.text;
    EXPECT_EQ(full.port, "COM15");
    EXPECT_TRUE(full.burst);
    EXPECT_EQ(full.script, "-");
    EXPECT_TRUE(full.web);
    // This has to stop the test on failure, since the next line reads through listen.
    ASSERT_TRUE(full.webOptions.listen);
    EXPECT_EQ(full.webOptions.listen->port, 8080);
    EXPECT_EQ(full.webOptions.addressFd, 3);
}

TEST(CommandLine, HelpAndVersionComeFirst) {
    for (const char* word : {"-h", "--help"}) {
        // COM99 would be refused on its own, as COM16 is below, so this shows that help wins over
        // a bad value.
        CommandLine line = parse({word, "--port", "COM99"});
        EXPECT_EQ(line.action, Action::Help) << word;
        EXPECT_NE(line.text.find("Usage: deskcar-phone [options]"), std::string::npos) << line.text;
        EXPECT_NE(line.text.find("--print-address <FD>"), std::string::npos);
        EXPECT_EQ(line.text.find("help-all"), std::string::npos) << "no option of Qt's own";
    }
    for (const char* word : {"-v", "--version"}) {
        CommandLine line = parse({word});
        EXPECT_EQ(line.action, Action::Version) << word;
        // Searching backwards from position 0 can match only at 0, so this means "starts with".
        EXPECT_EQ(line.text.rfind("deskcar-phone ", 0), 0u);
    }
}

TEST(CommandLine, RefusesWhatItCannotRun) {
    const char* standardStream = "--print-address takes a descriptor of its own (3 or more): 0, 1 "
                                 "and 2 are the standard streams, and 1 carries the log";
    const struct {
        std::vector<const char*> words;
        const char* text;
    } cases[] = {
        {{"--port", "COM16"}, "'COM16' is not a port name (COM1 to COM15)"},
        {{"--port", "/dev/ttyS0"}, "'/dev/ttyS0' is not a port name (COM1 to COM15)"},
        {{"--listen", "127.0.0.1:8080"}, "--listen and --print-address go with --web"},
        {{"--print-address", "3"}, "--listen and --print-address go with --web"},
        {{"--web", "--listen", "localhost"}, "'localhost' is not ADDR:PORT"},
        {{"--web", "--print-address", "three"}, "--print-address takes a file descriptor"},
        {{"--web", "--print-address", "-1"}, "--print-address takes a file descriptor"},
        {{"--web", "--print-address", "0"}, standardStream},
        {{"--web", "--print-address", "1"}, standardStream},
        {{"--web", "--print-address", "2"}, standardStream},
        {{"--colour"}, "Unknown option 'colour'."},
        {{"-stylesheet", "x.qss"}, "Unknown option 'stylesheet'."},
        {{"--port"}, "Missing value after '--port'."},
    };
    for (const auto& c : cases) {
        CommandLine line = parse(c.words);
        EXPECT_EQ(line.action, Action::Usage) << c.text;
        // The first mistake has to give this exact text, with nothing added before or after it.
        EXPECT_EQ(line.text, c.text);
    }
}

} // namespace
} // namespace phone_tool
