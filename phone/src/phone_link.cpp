#include <phone/phone_link.h>
#include <toolkit/application.h>

#include <string>

namespace phone {

namespace {

// The one kind of line a newer one of its kind replaces while it waits for room on the line.
constexpr int SpeedSlot = 0;

Loss lossOf(comm::LinkLoss loss) {
    switch (loss) {
    case comm::LinkLoss::Removed:
        return Loss::Removed;
    case comm::LinkLoss::HungUp:
        return Loss::HungUp;
    case comm::LinkLoss::LinesDropped:
        return Loss::LinesDropped;
    case comm::LinkLoss::WritesRefused:
    case comm::LinkLoss::None:
        break;
    }
    return Loss::WritesRefused;
}

} // namespace

TPhoneLink::TPhoneLink(comm::TComm* Comm) : Comm(Comm) {
    Comm->SetListener(this);
}

TPhoneLink::~TPhoneLink() {
    Comm->SetListener(nullptr);
}

void TPhoneLink::TogglePort(int PortIndex) {
    if (Comm->PortOpen()) {
        Comm->SetPortOpen(false);
        return;
    }
    Comm->SetCommPort(static_cast<comm::TComPortNumber>(PortIndex));
    Comm->SetPortOpen(true);
    if (!Comm->PortOpen())
        return;
    // Each connection is a session of its own: nothing the phone said before counts.
    session_.start(Comm->App().Milliseconds());
    tell();
}

bool TPhoneLink::SendCommand(const toolkit::AnsiString& Command) {
    toolkit::ByteArray line(Command.begin(), Command.end());
    line.push_back('\r');
    return Comm->OutputByte(line);
}

void TPhoneLink::Receive(const toolkit::AnsiString& Text) {
    for (const std::string& line : session_.frame(Text))
        ParseKeyEvent(line);
}

void TPhoneLink::ParseKeyEvent(const toolkit::AnsiString& Text) {
    session_.receiveLine(Text);
    tell();
}

void TPhoneLink::update() {
    // What waits in the queue is heard before the time is judged: an answer that arrived just
    // before the deadline counts however late this runs.
    if (Comm->PortOpen())
        Comm->ReadProcess();
    pump();
}

void TPhoneLink::pump() {
    // The port closed under a session (the window closing): nothing more is sent on it. A
    // loss the port has noted and not yet told comes first: a device found gone just as a
    // command fell due is a hang-up, not a phone that never answered.
    if (!Comm->PortOpen() || Comm->linkLoss() != comm::LinkLoss::None)
        return;
    session_.advance(Comm->App().Milliseconds());
    for (const std::string& line : session_.takeLines()) {
        if (!session_.active())
            break;
        const comm::WriteOutcome outcome =
            Comm->output(toolkit::ByteArray(line.begin(), line.end()),
                         Session::isSpeedCommand(line) ? SpeedSlot : comm::PortEngine::NoSlot);
        if (Comm->linkLoss() != comm::LinkLoss::None)
            break;
        // A line that waits for room has not been taken yet: for the session, a first
        // command the line cannot take at once means nobody is there; later ones are the
        // port's to judge, by how long the line refuses.
        if (outcome == comm::WriteOutcome::Waiting || outcome == comm::WriteOutcome::Dropped)
            session_.refused(line);
    }
    tell();
}

void TPhoneLink::chooseSpeed(int speed) {
    session_.chooseSpeed(speed);
}

std::vector<KeyReport> TPhoneLink::takeReports() {
    return session_.takeReports();
}

void TPhoneLink::received(std::string_view bytes) {
    Receive(toolkit::AnsiString(bytes));
}

void TPhoneLink::discarded() {
    session_.discarded();
}

void TPhoneLink::polled() {
    // The poll has just read what was queued.
    pump();
}

void TPhoneLink::linkLost(comm::LinkLoss reason) {
    session_.lose(lossOf(reason));
    tell();
}

void TPhoneLink::tell() {
    Key = session_.last().Key;
    Pressed = session_.last().Pressed;
    for (const SessionEvent& event : session_.takeEvents()) {
        // A copy, so that a handler may replace itself while it runs.
        if (auto handler = OnSessionEvent)
            handler(event);
    }
}

} // namespace phone
