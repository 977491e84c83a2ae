#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace phone_tool {

// The phone's AT command interpreter: bytes from the line in, bytes for the line out. It
// holds the state a phone keeps between commands: echo, keypad event reporting, the
// accessory-menu entry and the accessory input-dialog text.
class AtInterpreter {
public:
    // Longer command lines are dropped unanswered, however long they grow: every byte before
    // the CR counts, LFs included, and no more than this many are kept.
    static constexpr std::size_t maxLineLength = 512;

    enum class Outcome {
        Ok,      // answered "OK", after any information text
        Error,   // answered "ERROR"
        Ignored, // an empty line: no answer, as a modem gives none
        Dropped, // longer than maxLineLength: no answer
    };

    struct Line {
        std::string raw;        // the bytes since the previous line ended, CR included
        std::string command;    // raw without its LFs and its CR
        std::size_t length = 0; // bytes the line had before its CR; for a dropped line more
                                // than raw holds
        Outcome outcome = Outcome::Ok;
    };

    struct Result {
        std::string reply; // echo and result codes, in the order a phone sends them
        std::vector<Line> lines;
    };

    Result receive(std::string_view bytes);
    // Forgets an unfinished line, as when the other side hangs up mid-command.
    void discardPartialLine();

    bool echo() const { return echo_; }
    bool keypadReporting() const;
    const std::string& menuEntry() const { return menuEntry_; }
    const std::string& dialogText() const { return dialogText_; }
    const std::string& characterSet() const { return characterSet_; }

private:
    struct EventReporting {
        int mode = 0;
        int keypad = 0;
        int display = 0;
        int indicators = 0;
        int buffer = 0;
    };

    // The answer to one complete command line: information text and final result code.
    std::string execute(std::string_view command, Outcome& outcome);
    std::string executeExtended(std::string_view name, std::string_view suffix, Outcome& outcome);
    void reset();

    bool echo_ = true;
    EventReporting reporting_;
    std::string menuEntry_;
    std::string dialogText_;
    std::string characterSet_ = "GSM";

    std::string partialRaw_;
    std::size_t partialLength_ = 0;
};

} // namespace phone_tool
