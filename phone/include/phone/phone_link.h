#pragma once

#include <comm/comm.h>
#include <phone/session.h>
#include <toolkit/types.h>

#include <functional>
#include <vector>

namespace phone {

// The phone on a serial port component: opens and closes the port, and runs the session
// (phone/session.h) over it on the toolkit's clock. The component feeds it what it reads and
// its loss directly, and each polling tick moves the session on; the window hears only what
// the session makes of it: key reports and events.
class TPhoneLink final : private comm::PortListener {
public:
    explicit TPhoneLink(comm::TComm* Comm);
    ~TPhoneLink();
    TPhoneLink(const TPhoneLink&) = delete;
    TPhoneLink& operator=(const TPhoneLink&) = delete;

    // Closes the port when it is open; otherwise opens the port at `PortIndex` (0 is COM1)
    // and, when it opened, starts a new session on it.
    void TogglePort(int PortIndex);
    // One command line: the text and a carriage return. False when it was not all written.
    bool SendCommand(const toolkit::AnsiString& Command);
    // Text as it was read from the port, in whatever pieces it arrived: each line it
    // completes goes to ParseKeyEvent.
    void Receive(const toolkit::AnsiString& Text);
    // One line, without its line end: a well-formed keypad event report is queued and becomes
    // `Key` and `Pressed`; any other line changes nothing.
    void ParseKeyEvent(const toolkit::AnsiString& Text);

    // Catches the session up: what is queued on the port is read, then commands that fell due
    // go out and events are told.
    void update();
    // The car's speed changed: the phone's dialog is told at the next update, once for all
    // changes until then.
    void chooseSpeed(int speed);
    // The reports decoded since the last call, oldest first.
    std::vector<KeyReport> takeReports();

    // The session is ready, or lost; called from inside the component's polling tick (or
    // from update()). A handler may close the port.
    std::function<void(const SessionEvent&)> OnSessionEvent;

    comm::TComm* Comm;
    // The last decoded report (0 and false before any). The drive tick re-applies it while no
    // new report arrives, so that a held key keeps acting.
    char Key = 0;
    bool Pressed = false;

private:
    void received(std::string_view bytes) override;
    void discarded() override;
    void polled() override;
    void linkLost(comm::LinkLoss reason) override;
    // Moves the session to the toolkit's clock, writes what fell due, tells the events.
    void pump();
    void tell();

    Session session_;
};

} // namespace phone
