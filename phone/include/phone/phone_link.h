#pragma once

#include <comm/comm.h>
#include <toolkit/types.h>

#include <cstddef>

namespace phone {

// The AT-command dialogue with the phone over a serial port component: opening and closing
// the port, sending command lines, and turning keypad event reports into the last key and
// whether it is held.
class TPhoneLink {
public:
    // A line the phone never ends is given up past this many bytes.
    static constexpr std::size_t MaxLineLength = 4096;

    explicit TPhoneLink(comm::TComm* Comm);

    // Closes the port when it is open; otherwise opens the port at `PortIndex` (0 is COM1).
    void TogglePort(int PortIndex);
    // One command line: the text and a carriage return.
    void SendCommand(const toolkit::AnsiString& Command);
    // Text as it was read from the port, in whatever pieces it arrived.
    void Receive(const toolkit::AnsiString& Text);
    // Decodes one line, without its line end.
    void ParseKeyEvent(const toolkit::AnsiString& Text);

    comm::TComm* Comm;
    // The key of the last decoded line (0 unless it was a keypad event report), and whether
    // that report was a press. The drive tick reads them.
    char Key = 0;
    bool Pressed = false;

private:
    toolkit::AnsiString partial_; // the unterminated end of what has arrived
    bool overlong_ = false;       // the current line outgrew MaxLineLength: skip to its end
};

} // namespace phone
