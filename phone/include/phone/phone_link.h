#pragma once

#include <comm/comm.h>
#include <toolkit/types.h>

#include <cstddef>
#include <deque>
#include <vector>

namespace phone {

// One keypad event report: the key and whether it went down.
struct KeyReport {
    char Key = 0;
    bool Pressed = false;
    friend bool operator==(const KeyReport&, const KeyReport&) = default;
};

// The AT-command dialogue with the phone over a serial port component: opening and closing
// the port, sending command lines, and turning keypad event reports into key reports, kept
// in arrival order until the drive tick takes them.
class TPhoneLink {
public:
    // A line the phone never ends is given up past this many bytes.
    static constexpr std::size_t MaxLineLength = 4096;
    // Reports kept between two drive ticks. A tick takes them every 20 to 60 ms, and at 9600
    // baud a report takes 13 ms on the line, so only a flood from a misbehaving peer fills
    // this; the oldest go first, because the latest say what is held now.
    static constexpr std::size_t MaxPendingReports = 64;

    explicit TPhoneLink(comm::TComm* Comm);

    // Closes the port when it is open; otherwise opens the port at `PortIndex` (0 is COM1).
    void TogglePort(int PortIndex);
    // One command line: the text and a carriage return. False when it was not all written.
    bool SendCommand(const toolkit::AnsiString& Command);
    // Text as it was read from the port, in whatever pieces it arrived.
    void Receive(const toolkit::AnsiString& Text);
    // Decodes one line, without its line end: a well-formed keypad event report is queued
    // and becomes `Key` and `Pressed`; any other line changes nothing.
    void ParseKeyEvent(const toolkit::AnsiString& Text);

    // The reports decoded since the last call, oldest first.
    std::vector<KeyReport> takeReports();
    bool hasReports() const { return !pending_.empty(); }
    // Forgets everything the phone said: pending reports, the unterminated line, and the last
    // key. For a link that was cut, whose leftovers must not act on the next one.
    void reset();

    comm::TComm* Comm;
    // The last decoded report (0 and false before any). The drive tick re-applies it while no
    // new report arrives, so that a held key keeps acting.
    char Key = 0;
    bool Pressed = false;

private:
    std::deque<KeyReport> pending_;
    toolkit::AnsiString partial_; // the unterminated end of what has arrived
    bool overlong_ = false;       // the current line outgrew MaxLineLength: skip to its end
};

} // namespace phone
