/*
 * Puts the serial layer's findings into words for the user: why a port would not open, what a port
 * is, why a connection went away and which directories were passed over. The wording comes from
 * text() by Id, filled with values from the finding, so a change of phrasing belongs in the
 * catalogues. openFailure() assembles the longest message from the other functions: place, reason,
 * advice, then a paragraph for each skipped directory. The functions keep no state and only read
 * their arguments.
 */
#include "app/port_texts.h"

#include "app/texts.h"

#include <vector>

namespace texts {

namespace {

using serial::Advice;
using serial::Description;
using serial::GoneDetail;
using serial::OpenFailure;
using serial::SkippedDirectory;

// Joins the processes into one list in the user's language. With three, ListSeparator goes before
// the second and ListLastSeparator before the third; with two, only ListLastSeparator is used;
// with one there is no separator, and with none the list is empty.
std::string programs(const toolkit::Application& app,
                     const std::vector<serial::Process>& processes) {
    std::string list;
    for (std::size_t i = 0; i < processes.size(); ++i) {
        if (i > 0)
            list +=
                text(app, i + 1 == processes.size() ? Id::ListLastSeparator : Id::ListSeparator);
        const std::string& program = processes[i].program;
        // A process with an empty program name is still listed, under UnknownProgram, since its
        // number is enough to find it.
        list += text(app, Id::Process,
                     {program.empty() ? text(app, Id::UnknownProgram) : program,
                      std::to_string(processes[i].pid)});
    }
    return list;
}

// The join is itself a catalogue text, since languages differ in what goes between two sentences.
// advice() may return a pair joined this way, which openFailure() then joins to its own message.
std::string sentences(const toolkit::Application& app, const std::string& first,
                      const std::string& second) {
    return text(app, Id::Sentences, {first, second});
}

// An empty result means there is nothing to suggest, and openFailure() then adds no sentence. The
// subject and the processes are read only for the kinds whose text uses them.
std::string advice(const toolkit::Application& app, const Advice& advice) {
    switch (advice.kind) {
    case Advice::Kind::None:
        return {};
    case Advice::Kind::ConnectOrMapPort:
        return text(app, Id::ConnectOrMapPort, {advice.subject});
    case Advice::Kind::JoinDialoutGroup:
        return text(app, Id::JoinDialoutGroup);
    case Advice::Kind::FindWindowsPort:
        return text(app, Id::FindWindowsPort);
    case Advice::Kind::HeldBy: {
        const std::string held =
            text(app, advice.processes.size() == 1 ? Id::HeldByOne : Id::HeldByMany,
                 {programs(app, advice.processes)});
        return advice.modemManager ? sentences(app, held, text(app, Id::KeepModemManagerOff))
                                   : held;
    }
    // Here the ModemManager sentence always follows, while HeldBy adds it only when the
    // modemManager flag is set.
    case Advice::Kind::ModemManagerMayHold:
        return sentences(app, text(app, Id::ModemManagerMayHold, {programs(app, advice.processes)}),
                         text(app, Id::KeepModemManagerOff));
    case Advice::Kind::UnplugDevice:
        return text(app, Id::UnplugDevice);
    case Advice::Kind::RestartOtherEnd:
        return text(app, Id::RestartOtherEnd, {programs(app, advice.processes)});
    case Advice::Kind::RestartPseudoTerminalMaker:
        return text(app, Id::RestartPseudoTerminalMaker, {advice.subject});
    case Advice::Kind::AskFuser:
        return text(app, Id::AskFuser, {advice.subject});
    case Advice::Kind::SwitchBluetoothOn:
        return text(app, Id::SwitchBluetoothOn);
    }
    return {};
}

// The named kinds have a text of their own and leave failure.reason unread. Other, or a kind added
// without a case, ends at the system's reason after the switch.
std::string reason(const toolkit::Application& app, const OpenFailure& failure) {
    switch (failure.kind) {
    case OpenFailure::Kind::NoSuchDevice:
        return text(app, Id::NoSuchDevice);
    case OpenFailure::Kind::PermissionDenied:
        return text(app, Id::PermissionDenied);
    case OpenFailure::Kind::Busy:
        return text(app, Id::Busy);
    case OpenFailure::Kind::NotASerialDevice:
        return text(app, Id::NotASerialDevice);
    case OpenFailure::Kind::LeftLocked:
        return text(app, Id::LeftLocked);
    case OpenFailure::Kind::BluetoothOff:
        return text(app, Id::BluetoothOff);
    case OpenFailure::Kind::Other:
        break;
    }
    return text(app, Id::SystemReason, {failure.reason});
}

} // namespace

// The failure may be null, when no cause is known; the message then names the port alone.
std::string openFailure(const toolkit::Application& app, std::string_view port,
                        const OpenFailure* failure) {
    if (failure == nullptr)
        return text(app, Id::CannotOpen, {port});
    // Starts as the bare port name and may gain a second part: COM3 with the device /dev/ttyUSB0
    // fills Bracketed with those two, while COM3 with an empty device stays COM3.
    std::string where(port);
    // A Bluetooth phone is known by its name; anything else by its device.
    if (failure->kind == OpenFailure::Kind::BluetoothOff)
        where = text(
            app, Id::Bracketed,
            {port, portDescription(app, {Description::Kind::BluetoothPhone, {}, failure->device})});
    else if (!failure->device.empty())
        where = text(app, Id::Bracketed, {port, failure->device});
    std::string message = text(app, Id::CannotOpenBecause, {where, reason(app, *failure)});
    if (const std::string todo = advice(app, failure->advice); !todo.empty())
        message = sentences(app, message, todo);
    // These come after the advice, each in a paragraph of its own set off by a blank line.
    for (const SkippedDirectory& skipped : failure->passedOver)
        message += "\n\n" + skippedDirectory(app, skipped);
    return message;
}

// Some kinds read the device and others the name, so the caller must fill the field its kind
// reads: for BluetoothPhone, openFailure() leaves the device empty and passes the phone's name.
// Nothing gives an empty string, and Smartphone reads neither field.
std::string portDescription(const toolkit::Application& app, const Description& description) {
    switch (description.kind) {
    case Description::Kind::Nothing:
        return {};
    case Description::Kind::Device:
        return description.device;
    case Description::Kind::NotPresent:
        return text(app, Id::NotPresent, {description.device});
    case Description::Kind::VirtualPhone:
        return text(app, Id::VirtualPhone, {description.device});
    // A USB device without a name gets UnknownUsbDevice in its place, so the text has no gap.
    case Description::Kind::UsbDevice:
        return text(
            app, Id::UsbDevice,
            {description.name.empty() ? text(app, Id::UnknownUsbDevice) : description.name});
    case Description::Kind::BluetoothSerialPort:
        return text(app, Id::BluetoothSerialPort, {description.device});
    case Description::Kind::SerialPort:
        return text(app, Id::SerialPort, {description.device});
    case Description::Kind::BluetoothPhone:
        return text(app, Id::BluetoothPhone, {description.name});
    case Description::Kind::BluetoothPhoneOff:
        return text(app, Id::BluetoothPhoneOff, {description.name});
    case Description::Kind::WindowsBluetoothPort:
        return text(app, Id::WindowsBluetoothPort, {description.device});
    case Description::Kind::WindowsUsbDevice:
        return text(app, Id::WindowsUsbDevice, {description.device});
    case Description::Kind::WindowsSerialPort:
        return text(app, Id::WindowsSerialPort, {description.device});
    case Description::Kind::Smartphone:
        return text(app, Id::Smartphone);
    }
    return {};
}

std::string goneDetail(const toolkit::Application& app, const GoneDetail& detail) {
    // Each text gets the same three values in the same order, phone, port and reason, so the order
    // must not change without changing the catalogues.
    const auto said = [&](Id id) {
        return text(app, id, {detail.phone, detail.port, detail.reason});
    };
    switch (detail.kind) {
    case GoneDetail::Kind::None:
        return {};
    case GoneDetail::Kind::ProfileRefused:
        return said(Id::BluetoothProfileRefused);
    case GoneDetail::Kind::NoAnswer:
        return said(Id::BluetoothNoAnswer);
    case GoneDetail::Kind::LinkDropped:
        return said(Id::BluetoothLinkDropped);
    case GoneDetail::Kind::EndedHere:
        return said(Id::BluetoothEndedHere);
    case GoneDetail::Kind::BluetoothOff:
        return said(Id::ConnectBluetoothOff);
    case GoneDetail::Kind::NotPaired:
        return said(Id::ConnectNotPaired);
    case GoneDetail::Kind::PairingLost:
        return said(Id::ConnectPairingLost);
    case GoneDetail::Kind::OutOfReach:
        return said(Id::ConnectOutOfReach);
    case GoneDetail::Kind::ServiceRefused:
        return said(Id::ConnectRefused);
    case GoneDetail::Kind::ServiceUnavailable:
        return said(Id::ConnectUnavailable);
    case GoneDetail::Kind::ServiceInUse:
        return said(Id::ConnectInUse);
    case GoneDetail::Kind::ProfileTaken:
        return said(Id::ConnectProfileTaken);
    case GoneDetail::Kind::Other:
        break;
    }
    // Other ends here, as would a kind added without a case, so the user still reads that
    // connecting failed.
    return said(Id::ConnectFailed);
}

std::string skippedDirectory(const toolkit::Application& app, const SkippedDirectory& skipped) {
    // Already the answer for WritableByOthers, whose case below only breaks; the other cases
    // replace it.
    Id why = Id::SkippedWritableByOthers;
    switch (skipped.why) {
    case SkippedDirectory::Why::Symlink:
        why = Id::SkippedSymlink;
        break;
    case SkippedDirectory::Why::NotADirectory:
        why = Id::SkippedNotADirectory;
        break;
    case SkippedDirectory::Why::OtherOwner:
        why = Id::SkippedOtherOwner;
        break;
    case SkippedDirectory::Why::WritableByOthers:
        break;
    }
    // Said, since otherwise a name the user mapped would quietly open another device.
    return sentences(app,
                     text(app, Id::Skipped, {skipped.ports, text(app, why, {skipped.directory})}),
                     text(app, Id::SkippedFallback));
}

} // namespace texts
