// Feeds arbitrary bytes to the phone's AT interpreter in three cuts. The replies, the lines
// and the state they leave must not depend on how the line was cut; no line keeps more than
// its bound, and a line over it is dropped unanswered.
#include "lib/pieces.h"

#include <phone_tool/at_interpreter.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

using phone_tool::AtInterpreter;

// Owns copies of one line's fields so that they can be compared between cuts. Length is kept
// beside raw because a dropped line's raw stops at the bound while its length goes on counting.
struct Line {
    std::string raw;
    std::string command;
    std::size_t length;
    AtInterpreter::Outcome outcome;
    friend bool operator==(const Line&, const Line&) = default;
};

struct Heard {
    std::string reply;
    std::vector<Line> lines;
    bool echo;
    bool reporting;
    std::string menu;
    std::string dialog;
    std::string characterSet;
    friend bool operator==(const Heard&, const Heard&) = default;
};

// Runs one cut on a fresh interpreter, so nothing carries over from another cut. Replies are
// joined in order, as their split between reads may differ; the state is taken only after the last
// read.
Heard hear(const std::vector<std::string_view>& reads) {
    AtInterpreter at;
    Heard heard;
    for (std::string_view read : reads) {
        AtInterpreter::Result result = at.receive(read);
        // Checked for each read, not for the total: a 10-byte read that ends one line may answer
        // at most 20 + 64 + 512 = 596 bytes.
        fuzz::check(result.reply.size() <= 2 * read.size() + 64 * result.lines.size() + 512,
                    "a reply is bounded by what it answers");
        heard.reply += result.reply;
        for (const AtInterpreter::Line& line : result.lines) {
            fuzz::check(!line.raw.empty() && line.raw.back() == '\r', "a line ends with its CR");
            fuzz::check(line.raw.size() <= AtInterpreter::maxLineLength + 1,
                        "no line keeps more than its bound");
            fuzz::check(line.length >= line.raw.size() - 1, "length counts every byte kept");
            // Comparing the two truths checks both directions: no long line gets through, and no
            // line within the bound is dropped.
            fuzz::check((line.outcome == AtInterpreter::Outcome::Dropped) ==
                            (line.length > AtInterpreter::maxLineLength),
                        "a line is dropped exactly when it is over the bound");
            fuzz::check(line.command.find_first_of("\r\n") == std::string::npos,
                        "a command holds no CR or LF");
            heard.lines.push_back({line.raw, line.command, line.length, line.outcome});
        }
        fuzz::check(at.menuEntry().size() <= AtInterpreter::maxLineLength &&
                        at.dialogText().size() <= AtInterpreter::maxLineLength,
                    "a kept text comes from one line");
    }
    heard.echo = at.echo();
    heard.reporting = at.keypadReporting();
    heard.menu = at.menuEntry();
    heard.dialog = at.dialogText();
    heard.characterSet = at.characterSet();
    return heard;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Reader input(data, size);
    // Taken off before the text, so the seed bytes are never fed to the interpreter.
    const std::uint16_t seed = input.u16();
    const std::string_view text = input.rest();
    const Heard heard = fuzz::sameHoweverCut(text, seed, hear);

    // What a dropped line answers: nothing but the echo of its first bytes.
    std::size_t lineStart = 0;
    for (const Line& line : heard.lines) {
        if (line.outcome == AtInterpreter::Outcome::Dropped) {
            // The rest of a dropped line is not in raw, so only its head can be compared with the
            // input.
            fuzz::check(line.raw.size() == AtInterpreter::maxLineLength + 1 &&
                            text.substr(lineStart, AtInterpreter::maxLineLength) ==
                                std::string_view(line.raw).substr(0, AtInterpreter::maxLineLength),
                        "a dropped line keeps its first bytes");
        } else {
            fuzz::check(text.substr(lineStart, line.raw.size()) == line.raw,
                        "a line is the bytes since the last one");
        }
        // Length leaves out the CR, hence the 1: for "AT\rATI\r" the lines start at 0 and 3.
        // Stepping by raw.size() would fall short after a dropped line, and the next comparison
        // would begin inside it.
        lineStart += line.length + 1;
    }
    return 0;
}
