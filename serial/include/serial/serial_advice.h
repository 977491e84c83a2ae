#pragma once

#include <string>
#include <vector>

// What the serial layer tells about ports as facts, for the program to word in the user's
// language: why a port did not open and what the user can do about it, and what a port name
// leads to now.
namespace serial {

// A running program, as the user can find it: one that holds a port.
struct Process {
    int pid = 0;
    std::string program; // its command name; empty when it could not be read
    friend bool operator==(const Process&, const Process&) = default;
};

// What the user can do about a port that did not open, on this system, as facts; the program
// words it.
struct Advice {
    enum class Kind {
        None,
        // Connect the phone, or map the port name `subject` to its device in the user's
        // ports directory.
        ConnectOrMapPort,
        // Join the group that may use serial devices, and log in again.
        JoinDialoutGroup,
        // Connect (or pair) the phone and look up its COM port in Windows' Device Manager.
        FindWindowsPort,
        // `processes` hold the port; `modemManager`: ModemManager is one of them, and how to
        // keep it off the phone is worth saying.
        HeldBy,
        // ModemManager (`processes`) is running and may hold the port out of sight.
        ModemManagerMayHold,
        // A hold left behind on a real device: unplugging it clears the hold.
        UnplugDevice,
        // A hold left behind on a pseudo-terminal lasts while its other end is open:
        // `processes` hold that end.
        RestartOtherEnd,
        // As RestartOtherEnd, with nobody seen holding the other end of `subject`.
        RestartPseudoTerminalMaker,
        // Someone out of sight (another user) holds `subject`: fuser names them.
        AskFuser,
        // Switch Bluetooth on and press "Go !!" again.
        SwitchBluetoothOn,
    };
    Kind kind = Kind::None;
    std::string subject = {};
    std::vector<Process> processes = {};
    bool modemManager = false;
    friend bool operator==(const Advice&, const Advice&) = default;
};

// A ports directory passed over because someone other than the user could change it, and so
// choose the device a port name opens.
struct SkippedDirectory {
    enum class Why { Symlink, NotADirectory, OtherOwner, WritableByOthers };
    std::string ports;     // the ports directory passed over
    std::string directory; // the one at fault: that directory or the one that holds it
    Why why = Why::WritableByOthers;
    friend bool operator==(const SkippedDirectory&, const SkippedDirectory&) = default;
};

// Why a device could not be opened, in terms a user can act on.
struct OpenFailure {
    enum class Kind {
        NoSuchDevice,
        PermissionDenied,
        Busy,
        NotASerialDevice,
        // Held in exclusive mode by a program that ended without closing it.
        LeftLocked,
        // A Bluetooth phone, with Bluetooth switched off.
        BluetoothOff,
        Other,
    };
    Kind kind = Kind::Other;
    std::string device = {}; // what the name resolved to; for a Bluetooth phone, its name
    std::string reason = {}; // the system's own words, if it had any
    // Where the backend looked for the name's device and would not trust what it found.
    std::vector<SkippedDirectory> passedOver = {};
    // What the user can do about it on this system.
    Advice advice = {};
};

// What a port name leads to now, as the facts the user is shown beside the name.
struct Description {
    enum class Kind {
        Nothing,
        // Just the device (`device`).
        Device,
        // A link to `device`, which is not there.
        NotPresent,
        // A virtual phone published on `device`.
        VirtualPhone,
        // A USB serial device; `name`: its maker and model, empty when unknown.
        UsbDevice,
        // Serial ports under their device's path: a Bluetooth serial port (rfcomm), a UART.
        BluetoothSerialPort,
        SerialPort,
        // A paired Bluetooth phone (`name`), with Bluetooth on or switched off.
        BluetoothPhone,
        BluetoothPhoneOff,
        // Windows' kernel devices (`device`), by the driver behind them.
        WindowsBluetoothPort,
        WindowsUsbDevice,
        WindowsSerialPort,
        // The phone inside deskcar, which any smartphone drives through its keypad page.
        Smartphone,
    };
    Kind kind = Kind::Nothing;
    std::string device = {};
    std::string name = {};
    bool empty() const { return kind == Kind::Nothing; }
    friend bool operator==(const Description&, const Description&) = default;
};

// A port name with what it leads to now: "COM3" and the Bluetooth serial port /dev/rfcomm0;
// Nothing when nothing is known to be behind it.
struct PortDescription {
    std::string name;
    Description description = {};
    friend bool operator==(const PortDescription&, const PortDescription&) = default;
};

} // namespace serial
