#pragma once

#include <serial/port_name.h>
#include <serial/serial_advice.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The operations a serial port component needs from the operating system, shaped like the
// Windows serial calls it was first written for, so that it runs unchanged over termios, a
// Win32 handle or a fake.
namespace serial {

// The line-settings record (a Windows DCB). A backend keeps members it has no place for, so
// that reading, changing one member and writing back never loses the others.
struct LineSettings {
    std::uint32_t DCBlength = 28;
    std::uint32_t BaudRate = 9600;
    bool fBinary = true;
    bool fParity = false;
    bool fOutxCtsFlow = false;
    bool fOutxDsrFlow = false;
    std::uint8_t fDtrControl = 1; // DTR_CONTROL_ENABLE
    bool fDsrSensitivity = false;
    bool fTXContinueOnXoff = false;
    bool fOutX = false;
    bool fInX = false;
    bool fErrorChar = false;
    bool fNull = false;
    std::uint8_t fRtsControl = 1; // RtsControlEnable
    bool fAbortOnError = false;
    std::uint16_t XonLim = 2048;
    std::uint16_t XoffLim = 512;
    std::uint8_t ByteSize = 8;
    std::uint8_t Parity = 0;   // ParityNone
    std::uint8_t StopBits = 0; // OneStopBit
    char XonChar = 0x11;
    char XoffChar = 0x13;
    char ErrorChar = 0;
    char EofChar = 0;
    char EvtChar = 0;
    friend bool operator==(const LineSettings&, const LineSettings&) = default;
};

// The record's codes, and the flags and bits below, have the values of the Windows API's, under
// names of our own: Windows defines its names as macros, which would stand in for ours.

// Parity and stop-bit codes of the record.
enum : std::uint8_t {
    ParityNone = 0,
    ParityOdd = 1,
    ParityEven = 2,
    ParityMark = 3,
    ParitySpace = 4
};
enum : std::uint8_t { OneStopBit = 0, OneAndAHalfStopBits = 1, TwoStopBits = 2 };
enum : std::uint8_t { RtsControlDisable = 0, RtsControlEnable = 1, RtsControlHandshake = 2 };

// purge() flags.
enum : std::uint32_t {
    PurgeTxAbort = 0x01,
    PurgeRxAbort = 0x02,
    PurgeTxClear = 0x04,
    PurgeRxClear = 0x08,
};

// Error bits of clearError().
enum : std::uint32_t {
    ErrorRxOver = 0x0001,
    ErrorOverrun = 0x0002,
    ErrorRxParity = 0x0004,
    ErrorFrame = 0x0008,
    ErrorBreak = 0x0010,
};

// Modem status bits of modemStatus().
enum : std::uint32_t {
    ModemCtsOn = 0x0010,
    ModemDsrOn = 0x0020,
    ModemRingOn = 0x0040,
    ModemRlsdOn = 0x0080,
};

// escape() functions.
enum : std::uint32_t { RaiseRts = 3, LowerRts = 4, RaiseDtr = 5, LowerDtr = 6 };

struct CommStatus {
    std::uint32_t cbInQue = 0;
    std::uint32_t cbOutQue = 0;
};

// How a device went away for good.
enum class Gone {
    No,
    // The device itself is no more: unplugged, or its driver unbound.
    Removed,
    // The device is there but its link is down: the other side hung up or closed its end, or
    // the link to the phone dropped.
    HungUp,
};

// Why a device went away, as the facts a user is told: which phone on which port, and what
// became of the link. The program words it.
struct GoneDetail {
    enum class Kind {
        None,
        // The link could not even be asked for: BlueZ would not take this program's profile.
        ProfileRefused,
        // The phone did not take the connection before the first command was due.
        NoAnswer,
        // The connected link dropped.
        LinkDropped,
        // This computer ended the connected link (its Bluetooth settings, or another program
        // through BlueZ), and BlueZ asked this program to let go of it.
        EndedHere,
        // Why connecting failed, as BlueZ said it.
        BluetoothOff,
        NotPaired,
        // Paired here, but the phone no longer has the pairing's key: it must be paired again.
        PairingLost,
        OutOfReach,
        ServiceRefused,
        // The phone offers no serial service that can be connected now.
        ServiceUnavailable,
        ServiceInUse,
        // Another program on this computer already serves the serial profile through BlueZ.
        ProfileTaken,
        // Anything else: `reason` holds BlueZ's own words.
        Other,
    };
    Kind kind = Kind::None;
    std::string phone; // the phone's name
    std::string port;  // the port name it was opened by
    std::string reason = {};
    friend bool operator==(const GoneDetail&, const GoneDetail&) = default;
};

// One open device, held exclusively. Every call returns false when it fails, and none waits
// longer than its own bound says (reads never wait; writes as setWriteTimeout says).
//
// Gone. A call that finds the device gone for good makes gone() report how, and from then on
// every call fails at once and gone() keeps its answer; only close() is left to do. Every
// backend must tell "gone" from failures that pass (a refused setting, a full output queue,
// a line error), because a caller ends the session on "gone" and on nothing else:
// - termios: the terminal reports a hang-up (poll's POLLHUP or POLLERR), a read meets end of
//   file on a hung-up terminal, or a call fails with EIO: HungUp; a call fails with ENXIO or
//   ENODEV, or the descriptor is no longer valid: Removed.
// - Win32: a call on the handle fails with ERROR_DEVICE_REMOVED, ERROR_BAD_COMMAND,
//   ERROR_ACCESS_DENIED, ERROR_FILE_NOT_FOUND, ERROR_INVALID_HANDLE or ERROR_GEN_FAILURE
//   (what a removed USB port returns): Removed; with ERROR_DEV_NOT_EXIST or
//   ERROR_NETNAME_DELETED (a Bluetooth port whose remote link dropped), or ERROR_NOT_READY
//   (Wine's COM port on a pseudo-terminal whose other side closed): HungUp.
//   ERROR_OPERATION_ABORTED is not "gone": a purge or a line error under fAbortOnError
//   causes it, and the next call works.
// Modem lines are no part of this: lines that fall are for the caller to judge, since a
// device without them reports them as it can (see modemStatus).
class SerialDevice {
public:
    virtual ~SerialDevice() = default;

    virtual bool setupQueues(std::uint32_t inQueue, std::uint32_t outQueue) = 0;
    virtual bool purge(std::uint32_t flags) = 0;
    virtual bool getState(LineSettings& settings) = 0;
    virtual bool setState(const LineSettings& settings) = 0;
    // Reports and clears the error bits since the last call, and the queued byte counts.
    virtual bool clearError(std::uint32_t& errors, CommStatus& status) = 0;
    // A device without modem-control lines (a pseudo-terminal, many virtual ports) reports
    // CTS and DSR held for as long as it is open.
    virtual bool modemStatus(std::uint32_t& bits) = 0;
    virtual bool escape(std::uint32_t function) = 0;
    // Reads up to `count` bytes of what is queued and reports how many it delivered; never
    // waits for more.
    virtual bool read(unsigned char* buffer, std::uint32_t count, std::uint32_t& delivered) = 0;
    // Writes, waiting for room in the output queue at most the write timeout in all; a write
    // that runs out of time fails, with what it did send in `written`.
    virtual bool write(const unsigned char* data, std::uint32_t count, std::uint32_t& written) = 0;
    // The bound of each later write (on Win32, the total write timeout). 100 ms until set.
    virtual void setWriteTimeout(std::uint32_t milliseconds) = 0;
    // Whether the device is gone for good, and how (see above). Asks the device, without
    // waiting, when no call has found it gone yet.
    virtual Gone gone() = 0;
    // Once gone: why, when the backend knows more than gone() can say (which phone, which
    // link); Kind::None otherwise.
    virtual GoneDetail goneDetail() { return {}; }
    // Releases the device; any later call fails.
    virtual bool close() = 0;
};

// Opens devices by the component's port names.
class SerialPorts {
public:
    virtual ~SerialPorts() = default;
    // An open device for exclusive reading and writing, or null with `failure` filled in.
    virtual std::unique_ptr<SerialDevice> open(const std::string& name, OpenFailure& failure) = 0;
    // Every port name a listing covers (FirstPortNumber to LastPortNumber), in order, with what
    // it leads to. A backend that finds the
    // serial devices present gives each one no name already leads to the first free name; from this
    // listing to the next, opening that name opens that device.
    virtual std::vector<PortDescription> list() = 0;

    // Told, once for each, of a place the backend looked for devices and would not trust, as it
    // first finds it so; listing and opening are what look.
    std::function<void(const SkippedDirectory&)> OnPassedOver;
};

} // namespace serial
