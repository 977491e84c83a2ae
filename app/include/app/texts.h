#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace toolkit {
class Application;
}

// Every text deskcar shows its user. Each is held in the program's own words, which are
// Traditional Chinese (translations/deskcar_en.ts gives them in English for everyone else),
// except the few that the program has always shown in English, which stay as they are in
// both languages.
namespace texts {

enum class Id {
    // The design's.
    ChoosePortPlaceholder,
    Connecting,
    Send,
    Exit,
    Go,
    // Messages.
    ChoosePortFirst,
    NotOpened,
    AlreadyOpened,
    CannotOpen,
    CannotOpenBecause,
    NoSuchDevice,
    PermissionDenied,
    Busy,
    NotASerialDevice,
    SystemReason,
    PortRemoved,
    PhoneHungUp,
    LinesDropped,
    WritesRefused,
    NoAnswer,
    DeviceSays,
    // Why a port did not open, and what to do about it, as the serial ports tell it.
    Bracketed,
    Sentences,
    LeftLocked,
    BluetoothOff,
    ConnectOrMapPort,
    JoinDialoutGroup,
    FindWindowsPort,
    HeldByOne,
    HeldByMany,
    Process,
    UnknownProgram,
    ListSeparator,
    ListLastSeparator,
    KeepModemManagerOff,
    ModemManagerMayHold,
    UnplugDevice,
    RestartOtherEnd,
    RestartPseudoTerminalMaker,
    AskFuser,
    SwitchBluetoothOn,
    Skipped,
    SkippedSymlink,
    SkippedNotADirectory,
    SkippedOtherOwner,
    SkippedWritableByOthers,
    SkippedFallback,
    // What a port leads to, beside its name in the selector.
    NotPresent,
    VirtualPhone,
    UsbDevice,
    UnknownUsbDevice,
    BluetoothSerialPort,
    SerialPort,
    BluetoothPhone,
    BluetoothPhoneOff,
    WindowsBluetoothPort,
    WindowsUsbDevice,
    WindowsSerialPort,
    Smartphone,
    // Why a Bluetooth phone's link went away, as the device tells it.
    BluetoothProfileRefused,
    BluetoothNoAnswer,
    BluetoothLinkDropped,
    BluetoothEndedHere,
    ConnectBluetoothOff,
    ConnectNotPaired,
    ConnectPairingLost,
    ConnectOutOfReach,
    ConnectRefused,
    ConnectUnavailable,
    ConnectInUse,
    ConnectProfileTaken,
    ConnectFailed,
    // Why no picture of the desktop could be had, as the toolkit tells it.
    NoDesktopPicture,
    NotADesktop,
    NoScreen,
    NothingFromXServer,
    WrongSizeFromXServer,
    NoSessionBus,
    NoPortal,
    PortalTurnedDown,
    ScreenshotNotAllowed,
    PortalFailed,
    PortalNoAnswer,
    PortalPictureUnreadable,
    PortalNoPicture,
    NotOnAnyMonitor,
    // What the window system refused the program, as the toolkit tells it.
    WindowRefused,
    ControlRefused,
    // The smartphone keypad on the pane.
    KeypadScan,
    KeypadHeldBy,
    KeypadNotServed,
    // The command line's, on standard output and standard error.
    Usage,
    Help,
    UnexpectedArgument,
};

// The text as the program holds it, before translation.
std::string_view source(Id id);
// The text in the user's language (the application's translation hook), each %1, %2...
// replaced by the argument of that number, after translation.
std::string text(const toolkit::Application& app, Id id,
                 std::initializer_list<std::string_view> arguments = {});
// `translated` with each %1, %2... replaced by the argument of that number.
std::string filled(std::string_view translated, std::initializer_list<std::string_view> arguments);
// Every text, for a catalogue's check.
std::span<const Id> all();

} // namespace texts
